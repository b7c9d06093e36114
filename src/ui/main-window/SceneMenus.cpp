#include "ui/main-window/SceneMenus.h"

#include "audio/AudioCapture.h"
#include "engine/StudioEngine.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/Menu.h"

namespace vellmore::ui {

SceneTab SceneMenus::currentTab() const
{
    const SceneTab* tab = engine.settings().tab(group());
    return tab ? *tab : engine.settings().sceneTabs.front();
}

void SceneMenus::showLiveTab() const
{
    group.set(engine.tabOf(engine.settings().activeScene()).id);
}

void SceneMenus::newSceneMenu(Menu& menu) const
{
    const SceneTab tab = currentTab();
    for (const StudioScene::Template kind : allCases<StudioScene::Template>()) {
        QString title = label(kind);
        if (tab.kind == SceneTab::Kind::game)
            title.replace(AudioCapture::dawName(), "Console");
        menu.item(title, [=, *this] { engine.addScene(kind, currentTab().id, true); }).symbol(symbol(kind));
    }
    menu.separator();
    menu.item("Intro animée", [*this] { engine.addScene(StudioScene::intro(), currentTab().id); }).symbol("sparkles");
    menu.item("Je reviens", [*this] { engine.addScene(StudioScene::pause(), currentTab().id); }).symbol("cup.and.saucer");
    menu.separator();
    savedTemplates(menu);
}

void SceneMenus::savedTemplates(Menu& menu) const
{
    const std::vector<StudioScene>& templates = engine.settings().sceneTemplates;
    if (templates.empty())
        return menu.text("Mes modèles : clic droit sur une scène → Enregistrer comme modèle");
    menu.section("Mes modèles");
    for (const StudioScene& saved : templates)
        menu.item(saved.name, [saved, *this] { engine.addScene(saved, currentTab().id); }).symbol("star");
    menu.submenu("Supprimer un modèle", [&](Menu& removals) {
        for (const StudioScene& saved : templates)
            removals.item(saved.name, [id = saved.id, *this] { engine.deleteSceneTemplate(id); }).destructive();
    });
}

void SceneMenus::newTabMenu(Menu& menu) const
{
    for (const SceneTab::Kind kind : allCases<SceneTab::Kind>())
        menu.item(label(kind), [kind, *this] { group.set(engine.addTab(kind)); }).symbol(symbol(kind));
    menu.item("Montage (Premiere, DaVinci, Photoshop…)", [*this] { group.set(engine.addEditingTab()); }).symbol("film.stack");
    menu.item("Album (ta caméra en plein écran)", [*this] { group.set(engine.addAlbumTab()); }).symbol("music.note.list");
}

void SceneMenus::tabMenu(Menu& menu) const
{
    const SceneTab tab = currentTab();
    const bool canDelete = engine.canDeleteTab(tab.id);
    menu.item(L("Renommer « %@ »…", tab.name), [tab, *this] { askTabName(tab); });
    menu.submenu("Nouvel onglet", [this](Menu& kinds) { newTabMenu(kinds); });
    menu.separator();
    menu.item("Rétablir les scènes d'origine…", [*this] { confirmRestore(); }).enabled(engine.hasScenePreset());
    menu.item("Enregistrer comme scènes d'origine…", [*this] { confirmSavePreset(); });
    menu.separator();
    menu.item(L("Supprimer « %@ »…", tab.name), [tab, *this] { confirmDeleteTab(tab); }).destructive().enabled(canDelete);
    if (const std::optional<QString> reason = engine.whyTabStays(tab.id))
        menu.text(*reason);
}

void SceneMenus::tabContextMenu(Menu& menu, const SceneTab& tab) const
{
    menu.item("Renommer…", [tab, *this] { askTabName(tab); });
    menu.item("Supprimer…", [tab, *this] { confirmDeleteTab(tab); }).destructive().enabled(engine.canDeleteTab(tab.id));
}

void SceneMenus::sceneContextMenu(Menu& menu, Uuid id, const QString& name) const
{
    menu.item("Renommer…", [=, *this] { askSceneName(id, name); });
    menu.item("Dupliquer", [id, *this] { engine.duplicateScene(id); });
    menu.item("Enregistrer comme modèle…", [=, *this] { askTemplateName(id, name); });
    menu.separator();
    menu.item("Monter", [id, *this] { engine.moveScene(id, -1); });
    menu.item("Descendre", [id, *this] { engine.moveScene(id, 1); });
    menu.separator();
    menu.item("Supprimer", [id, *this] { engine.deleteScene(id); }).destructive().enabled(engine.scenesIn(group()).size() >= 2);
}

void SceneMenus::askTabName(const SceneTab& tab) const
{
    askText({.title = "Renommer l'onglet", .placeholder = "Nom", .text = tab.name, .command = "Renommer"},
        [id = tab.id, *this](const QString& name) { engine.renameTab(id, name); });
}

void SceneMenus::askSceneName(Uuid id, const QString& name) const
{
    askText({.title = "Renommer la scène", .placeholder = "Nom", .text = name, .command = "Renommer"},
        [id, *this](const QString& newName) { engine.renameScene(id, newName); });
}

void SceneMenus::askTemplateName(Uuid id, const QString& name) const
{
    askText({.title = "Enregistrer comme modèle",
                .message = "Fond, vidéo, textes, animations : tout est gardé. Tu le retrouves dans « + » → Mes modèles, dans "
                           "n'importe quel onglet.",
                .placeholder = "Nom du modèle",
                .text = name,
                .command = "Enregistrer"},
        [id, *this](const QString& newName) { engine.saveSceneTemplate(id, newName); });
}

void SceneMenus::confirmRestore() const
{
    const auto restore = [*this] {
        engine.restoreScenePreset();
        showLiveTab();
    };
    confirm("Rétablir les scènes d'origine ?",
        "Tes onglets et tes scènes reviennent comme dans le modèle d'origine. Tes changements de scènes depuis seront perdus (le "
        "son, les caméras et tes comptes ne changent pas).",
        {"Rétablir", restore, AlertButton::Role::destructive});
}

void SceneMenus::confirmSavePreset() const
{
    confirm("Enregistrer comme scènes d'origine ?",
        "« Rétablir » ramènera désormais tes onglets et tes scènes tels qu'ils sont maintenant.",
        {"Enregistrer", [*this] { engine.saveScenePreset(); }});
}

void SceneMenus::confirmDeleteTab(const SceneTab& tab) const
{
    const auto remove = [id = tab.id, *this] {
        engine.deleteTab(id);
        showLiveTab();
    };
    confirm(L("Supprimer l'onglet « %@ » ?", tab.name),
        L("Ses %@ scènes seront supprimées aussi.", engine.scenesIn(tab.id).size()),
        {"Supprimer", remove, AlertButton::Role::destructive});
}

} // namespace vellmore::ui
