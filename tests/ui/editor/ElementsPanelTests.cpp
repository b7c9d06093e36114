// The elements panel in the real window: adding, the chips and their menus, and each inspector.
#include "support/TestCamera.h"
#include "support/ToneModel.h"
#include "ui/editor/EditorFixture.h"

#include "capture/CameraCapture.h"
#include "compositor/TextRenderer.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QLineEdit>

namespace vellmore::test {
namespace {

using ElementsPanel = EditorFixture;

void add(const char* command)
{
    click("Ajouter");
    choose(command);
}

void chooseOn(const char* chip, const char* command)
{
    SCOPED_TRACE(chip);
    rightClick(chip);
    choose(command);
}

TEST_F(ElementsPanel, EveryKindIsAddedThenRemovedThroughItsOwnChip)
{
    writeToneModel(SpeechModels::folder() + "/fr"); // or the captions would offer to download one
    openScene();
    const SceneFormat empty = stored();
    EXPECT_TRUE(isShown("Ajoute ta bannière*"));
    addImage(0xff2080ff);
    for (const char* command :
        {"Texte", "Titre animé", "Sous-titres en direct", "Dessin au doigt", "Match (Joueur 1 vs Joueur 2)"})
        add(command);
    add("Une autre scène (en petit)");
    EXPECT_TRUE(menuTitles().filter("Plateau").isEmpty());
    choose("Coulisses · *");
    EXPECT_FALSE(isShown("Ajoute ta bannière*"));
    EXPECT_TRUE(waitUntil([] { return screenshot(find("Image"), "editor-thumbnail").pixel(42, 26) == 0xff2080ff; }));
    screenshot(window.get(), "editor-chips");

    click("Image");
    click("Image");
    EXPECT_FALSE(stored().overlays[0].visible);
    EXPECT_EQ(engine->selection(), EditorSelection::overlay(stored().overlays[0].id));
    chooseOn("Titre du son", "Masquer");
    EXPECT_FALSE(stored().texts[0].visible);
    chooseOn("Titre du son", "Afficher");
    EXPECT_TRUE(stored().texts[0].visible);

    click("Match");
    chooseOn("Dessin au doigt", "Retirer de cette scène");
    EXPECT_EQ(engine->selection(), EditorSelection::match());
    chooseOn("Match", "Retirer de cette scène");
    EXPECT_FALSE(engine->selection());
    chooseOn("Sous-titres en direct ·*", "Retirer de cette scène");
    chooseOn("Une autre scène affichée*", "Retirer");
    for (const char* chip : {"Image", "Titre du son", "Ton titre"})
        chooseOn(chip, "Supprimer");
    EXPECT_TRUE(stored() == empty);
}

TEST_F(ElementsPanel, OnlyAWebAddressBecomesAnAlertPage)
{
    openScene();
    for (const char* address : {"streamelements.com/overlay/1", "HTTP://127.0.0.1:9/", "  http://127.0.0.1:9/overlay "}) {
        EXPECT_TRUE(stored().browsers.empty());
        add("Alertes (StreamElements, Streamlabs…)");
        auto* field = qobject_cast<QLineEdit*>(find("https://*"));
        ASSERT_TRUE(field && field->text().isEmpty());
        screenshot(field->window(), "editor-alert-address");
        type(field, address);
        click("Ajouter");
    }
    ASSERT_EQ(stored().browsers.size(), 1u);
    EXPECT_EQ(stored().browsers[0].url, "http://127.0.0.1:9/overlay");
    chooseOn("Alertes", "Supprimer");
    EXPECT_TRUE(stored().browsers.empty());
}

TEST_F(ElementsPanel, ACameraIsOfferedForOneSlotOnly)
{
    const TestCamera first({.name = "Face"}), second({.name = "Clavier"});
    ASSERT_TRUE(waitUntil([] { return CameraCapture::cameras().size() == 2; }));
    const auto cameras = CameraCapture::cameras();
    openScene({}, [&](AppSettings& initial) { initial.cameraID = cameras[0].id; });
    add("Troisième caméra");
    EXPECT_EQ(menuTitles(), QStringList{cameras[1].name});
    choose(cameras[1].name);
    EXPECT_EQ(settings().camera3ID, cameras[1].id);
    EXPECT_FALSE(isShown("Caméra 2"));
    click("Caméra 3");
    EXPECT_FALSE(stored().showCamera3);

    click("Ajouter");
    screenshot(QApplication::activePopupWidget(), "editor-add-menu");
    EXPECT_TRUE(menuTitles().contains("[Deuxième caméra]"));
    choose("Troisième caméra");
    choose("Retirer la troisième caméra");
    EXPECT_FALSE(settings().camera3ID);
}

TEST_F(ElementsPanel, ATextIsTypedAlignedAndResizedAboutItsMiddle)
{
    const TextItem title{.text = "Bonjour", .x = 0.2, .y = 0.4};
    openScene([&](SceneFormat& content) { content.texts = {title}; });
    const auto text = [this] { return stored().texts.at(0); };
    click("Bonjour");
    auto* field = qobject_cast<QLineEdit*>(find("Texte"));
    type(field, "Sat");
    press("Left");
    QTest::keyClicks(field, "lu");
    EXPECT_EQ(text().text, "Salut");

    click("Au centre");
    EXPECT_EQ(text().x, 0.5);
    click("Gras");
    EXPECT_FALSE(text().bold);
    click("Animation");
    choose(label(TextAnimation::wave));
    EXPECT_EQ(text().animation, TextAnimation::wave);
    const auto middle = [&] { return text().y + TextRenderer::measure(text(), 1080).height() / 2160; };
    const double before = middle();
    slide("Taille", 1);
    EXPECT_DOUBLE_EQ(text().size, 0.2);
    EXPECT_NEAR(middle(), before, 1e-9);
    screenshot(window.get(), "editor-text");

    // The other scene holds a text of the same identity.
    drag("Taille", {84, 7}, {40, 7}, false);
    EXPECT_DOUBLE_EQ(text().size, 0.2) << "nothing is stored while the knob is held";
    engine->selectScene(settings().scenes[1].id);
    settleViews();
    EXPECT_FALSE(engine->draftScenes());
    releasePointer(picture());
    EXPECT_LT(text().size, 0.15);
    EXPECT_EQ(settings().scenes[1].horizontal.texts[0], title);
}

TEST_F(ElementsPanel, ACameraIsCroppedInThisSceneAndGradedInAll)
{
    openScene({}, [](AppSettings& initial) {
        initial.camera2Look = {.exposure = 1, .mirror = true, .lutFile = "a.cube", .lutName = "Cinéma", .lutStrength = 0.4};
    });
    select(EditorSelection::camera2());
    EXPECT_FALSE(find("Tout afficher")->isEnabled());
    slide("Droite", 1);
    slide("Gauche", 1);
    EXPECT_TRUE(isNear(stored().camera2Crop, {0.45, 0, 0.1, 1}, 1e-9));
    EXPECT_EQ(settings().scenes[1].horizontal.camera2Crop, FrameBox::full());

    slide("Lissage visage", 0.356);
    const double smoothing = settings().camera2Look.smoothing;
    EXPECT_EQ(smoothing, std::round(smoothing * 100) / 100);
    EXPECT_TRUE(isShown(QString("%1 %").arg(qRound(smoothing * 100))));
    EXPECT_FALSE(isShown("Force"));
    click("Fond vert / bleu");
    click("Bleu");
    click("Flou");
    screenshot(window.get(), "editor-camera");
    click("Réinitialiser");
    click("Retirer");
    EXPECT_EQ(settings().camera2Look,
        (CameraLook{.mirror = true,
            .keyEnabled = true,
            .keyBlue = true,
            .background = CameraBackground::blur,
            .lutStrength = 0.4,
            .smoothing = smoothing}));
    EXPECT_EQ(settings().cameraLook, CameraLook{});
    click("Importer un fichier .cube…");
    EXPECT_EQ(dialogs.fileRequests.size(), 1u);
    click("Réduire");
    EXPECT_FALSE(engine->selection());
}

TEST_F(ElementsPanel, AGuestIsFramedByZoomAndPosition)
{
    openScene([](SceneFormat& content) { content.showGuest = true; }, [](AppSettings& initial) { initial.guestApp = "discord"; });
    click("Invité · *");
    EXPECT_FALSE(find("Haut ↕ bas")->isEnabled());
    slide("Zoom", 1);
    EXPECT_TRUE(isNear(stored().guestCrop, {0.375, 0.375, 0.25, 0.25}, 1e-9));
    slide("Gauche ↔ droite", 1);
    EXPECT_TRUE(isNear(stored().guestCrop, {0.75, 0.375, 0.25, 0.25}, 1e-9));
    screenshot(window.get(), "editor-guest");
    chooseOn("Invité · *", "Terminer l'invité (toutes les scènes)");
    EXPECT_FALSE(settings().guestApp);
}

TEST_F(ElementsPanel, TheScoreboardAndThePenAreSharedByAllScenes)
{
    openScene();
    add("Match (Joueur 1 vs Joueur 2)");
    EXPECT_FALSE(find("Retirer un point")->isEnabled());
    type("Joueur 1", "Lina");
    click("Ajouter un point");
    click("Couleur de l'équipe");
    EXPECT_EQ(menuTitles().first(), "✓ #2F6BFF");
    choose("#12B76A");
    click("Inverser");
    EXPECT_EQ(settings().match,
        (MatchSettings{.home = "Joueur 2", .away = "Lina", .awayScore = 1, .homeColor = "#E5243B", .awayColor = "#12B76A"}));
    screenshot(window.get(), "editor-match");
    click("Score à 0 – 0");
    EXPECT_EQ(settings().match.awayScore, 0);

    add("Dessin au doigt");
    click("Néon rose");
    slide("Épaisseur", 1);
    click("Le trait disparaît");
    choose("Après 5 s");
    EXPECT_EQ(settings().drawing, (DrawingSettings{"#FF2D95", 0.03, 5}));
    screenshot(window.get(), "editor-drawing");
}

TEST_F(ElementsPanel, InTheSmallestWindowNoInspectorIsCutAndNoneWritesByItself)
{
    const TextItem title{.text = "Bonjour", .size = 0.28, .colorHex = "rouge"};
    openScene(
        [&](SceneFormat& content) {
            content.applyLayout(SceneLayout::pip, CanvasFormat::horizontal, defaultScreenAspect);
            content.screenSource = ScreenSource::window("editor", QString("Un titre de fenêtre sans fin ").repeated(5));
            content.texts = {title};
            content.cameraCrop = {0.6, 0, 0.6, 1};
        },
        [](AppSettings& initial) {
            initial.scenes[0].name = "Une scène dont le nom est bien trop long pour tenir dans l'en-tête de l'aperçu";
            initial.cameraLook = {.exposure = 9, .keyEnabled = true, .smoothing = 0.123};
            initial.drawing.fade = 7;
        },
        {1024, 680});
    const AppSettings before = settings();
    using Element = EditorSelection;
    for (const Element element : {Element::camera(), Element::screen(), Element::captions(), Element::guest(), Element::match(),
             Element::drawing(), Element::text(title.id)}) {
        select(element);
        screenshot(window.get(), QString("editor-smallest-%1").arg(int(element.kind)));
        EXPECT_EQ(window->size(), QSize(1024, 680));
        for (const char* name : {"Aperçu", "Plein écran", "Remplir", "Capture : *", "Ajouter", "Réduire"}) {
            const QWidget* widget = find(name);
            ASSERT_TRUE(widget) << name;
            EXPECT_EQ(widget->visibleRegion().boundingRect(), widget->rect()) << name;
        }
    }
    EXPECT_TRUE(settings() == before);
}

} // namespace
} // namespace vellmore::test
