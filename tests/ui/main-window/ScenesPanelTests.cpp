#include "support/ui/WindowFixture.h"

#include <QRegularExpression>

namespace vellmore::test {
namespace {

constexpr char tabMenu[] = "Renommer, ajouter ou supprimer un onglet";

class ScenesPanel : public WindowFixture {
protected:
    void SetUp() override
    {
        open([](AppSettings& initial) {
            initial.editingTabAdded = true;
            initial.sceneTabs = {{.id = "one", .name = "Premier"}, {.id = "two", .name = "Second"}};
            initial.scenes.clear();
            for (const char* name : {"Alpha", "Bravo", "Charlie", "Xray", "Yankee"}) {
                initial.scenes.push_back(StudioScene::make(name, SceneLayout::camera));
                initial.scenes.back().group = name[0] < 'X' ? "one" : "two";
            }
            initial.activeSceneID = initial.scenes.front().id;
        });
    }

    QString names(const QString& tab) const
    {
        QStringList all;
        for (const StudioScene& scene : engine->scenesIn(tab))
            all << scene.name;
        return all.join(' ');
    }
    QString live() const { return settings().activeScene().name; }
};

TEST_F(ScenesPanel, ClicksAndKeysChooseAmongTheShownTab)
{
    click("Bravo");
    EXPECT_EQ(live(), "Bravo");
    click("Second");
    EXPECT_FALSE(isShown("Charlie"));
    for (const char* passedOn : {"Ctrl+3", "Ctrl+Shift+1", "1"})
        press(passedOn);
    EXPECT_EQ(live(), "Bravo");
    press("Ctrl+2");
    EXPECT_EQ(live(), "Yankee");

    engine->selectScene(settings().scenes.front().id);
    EXPECT_TRUE(isShown("Charlie")) << "the shown tab follows the live scene";
}

TEST_F(ScenesPanel, TheChosenSceneComesIntoView)
{
    resizeWindow({1024, 680});
    const Uuid first = engine->scenesIn("one").front().id;
    for (int copies = 0; copies < 3; ++copies)
        engine->duplicateScene(first);
    press("Ctrl+1");
    const auto isWhole = [](const QString& name) {
        const QWidget* row = find(name);
        return row && row->visibleRegion().boundingRect() == row->rect();
    };
    ASSERT_TRUE(waitUntil([&] { return isWhole("Alpha"); }));
    ASSERT_FALSE(isWhole("Charlie"));
    press("Ctrl+6");
    EXPECT_TRUE(waitUntil([&] { return isWhole("Charlie"); }));
    rightClick("Charlie");
    choose("Dupliquer");
    EXPECT_TRUE(waitUntil([&] { return isWhole("Charlie (copie)"); }));

    open(
        [](AppSettings& initial) {
            initial.scenes.clear();
            for (const char* name : {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot"})
                initial.scenes.push_back(StudioScene::make(name, SceneLayout::camera));
            initial.activeSceneID = initial.scenes.back().id;
        },
        {1024, 680});
    ASSERT_FALSE(isWhole("Alpha"));
    EXPECT_TRUE(isWhole("Foxtrot"));
}

TEST_F(ScenesPanel, NumberKeysWorkOnAzerty)
{
    run("setxkbmap", {"fr"});
    run("xdotool", {"key", "ctrl+quotedbl"});
    EXPECT_TRUE(waitUntil([&] { return live() == "Charlie"; }));
    run("setxkbmap", {"us"});
}

TEST_F(ScenesPanel, StudioModePreparesThenSends)
{
    click("Studio");
    EXPECT_FALSE(find("Envoyer en direct")->isEnabled());
    click("Charlie");
    EXPECT_EQ(live(), "Alpha");
    screenshot(window.get(), "window-studio");
    press("Ctrl+Return");
    EXPECT_EQ(live(), "Charlie");
}

TEST_F(ScenesPanel, DraggingReordersWithoutSwitchingAndEndsAnywhere)
{
    QWidget* row = find("Bravo");
    const QPoint grip = row->rect().center();
    drag(row, grip, grip + QPoint(0, row->height() + 4), false);
    EXPECT_EQ(names("one"), "Alpha Charlie Bravo");
    releasePointer(row);
    EXPECT_EQ(live(), "Alpha");
    ASSERT_TRUE(waitUntil([&] { return row->y() == 2 * (row->height() + 4); }));

    // Let go far from the list; what later passes over it moves nothing.
    drag(row, grip, grip + QPoint(500, 0));
    drag(window.get(), {5, 5}, find("Charlie")->mapTo(window.get(), grip));
    EXPECT_EQ(names("one"), "Alpha Charlie Bravo");
    click(row);
    EXPECT_EQ(live(), "Bravo");
}

TEST_F(ScenesPanel, MenusAndDialogsEditScenes)
{
    doubleClick("Bravo");
    type("Nom", "R&B");
    press("Esc");
    EXPECT_EQ(names("one"), "Alpha Bravo Charlie");
    rightClick("Charlie");
    choose("Renommer…");
    type("Nom", "R&B");
    press("Return");
    rightClick("R&B");
    choose("Monter");
    EXPECT_EQ(names("one"), "Alpha R&B Bravo");

    rightClick("R&B");
    choose("Enregistrer comme modèle…");
    click("Enregistrer");
    click("Second");
    click("Nouvelle scène");
    screenshot(QApplication::activePopupWidget(), "window-new-scene");
    const QRegularExpression notOnLinux("Premiere|Photoshop|Final Cut|Logic Pro");
    EXPECT_EQ(menuTitles().filter(notOnLinux), QStringList());
    choose("R&B");
    click(tabMenu);
    choose("Nouvel onglet");
    EXPECT_EQ(menuTitles().filter(notOnLinux), QStringList());
    closeMenus();
    EXPECT_EQ(engine->scenesIn("two").size(), 3u);
}

TEST_F(ScenesPanel, TabsAreDeletedAndRestored)
{
    click(tabMenu);
    EXPECT_TRUE(menuTitles().contains("[Rétablir les scènes d'origine…]"));
    choose("Enregistrer comme scènes d'origine…");
    press("Return");

    rightClick("Second");
    choose("Supprimer…");
    EXPECT_TRUE(isShown("Ses 2 scènes seront supprimées aussi."));
    click("Supprimer");
    click(tabMenu);
    EXPECT_EQ(menuTitles().last(), "[Supprimer « Premier »…]");
    choose("Rétablir les scènes d'origine…");
    click("Rétablir");
    EXPECT_EQ(names("two"), "Xray Yankee");
}

TEST_F(ScenesPanel, ATabThatCannotBeDeletedSaysWhy)
{
    // The other tab is empty: deleting this one would leave no scene at all.
    engine->updateSettings(
        [](AppSettings& s) { std::erase_if(s.scenes, [](const StudioScene& scene) { return scene.group == "two"; }); });
    const struct {
        bool isLive;
        QString reason;
    } cases[] = {
        {false, "Impossible de supprimer cet onglet : c'est le seul qui a des scènes"},
        {true, "Pendant le live, impossible de supprimer l'onglet de la scène à l'antenne"},
    };
    for (const auto& [isLive, reason] : cases) {
        engine->isLive = isLive;
        click(tabMenu);
        EXPECT_EQ(menuTitles().filter("Supprimer"), QStringList{"[Supprimer « Premier »…]"}) << isLive;
        EXPECT_EQ(menuTitles().last(), '[' + reason + ']') << isLive;
        closeMenus();
    }
    engine->isLive = false;
}

TEST_F(ScenesPanel, ANewSceneNeverGoesToAVanishedTab)
{
    click("Second");
    engine->deleteTab("two");
    click("Nouvelle scène");
    choose("Je reviens");
    EXPECT_EQ(engine->scenesIn("one").size(), 4u);
}

TEST_F(ScenesPanel, TransitionPickerIsCompactInALowWindow)
{
    resizeWindow({1440, 1000});
    click("Transition");
    choose(label(TransitionStyle::slide));
    slide("Durée de la transition", 1);
    EXPECT_EQ(settings().transitionDuration, 2.0);
    resizeWindow({1024, 680});
    EXPECT_FALSE(isShown("Durée de la transition"));
}

} // namespace
} // namespace vellmore::test
