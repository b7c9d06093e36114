#include "ui/editor/ElementMenus.h"

#include "capture/CameraCapture.h"
#include "ui/editor/EditedFormat.h"
#include "ui/kit/Dialogs.h"
#include "ui/side-panels/SoundPanels.h"

namespace vellmore::ui {

namespace {

using Kind = EditorSelection::Kind;

void otherScenes(Menu& menu, StudioEngine& engine)
{
    const std::vector<SceneTab>& tabs = engine.settings().sceneTabs;
    for (const StudioScene& scene : engine.settings().scenes) {
        if (scene.id == engine.editingScene().id)
            continue;
        const auto tab = std::ranges::find(tabs, scene.group, &SceneTab::id);
        menu.item(QString(scene.name + " · " + (tab != tabs.end() ? tab->name : scene.group)),
            [&engine, id = scene.id] { engine.addNestedScene(id); });
    }
}

struct CameraSlot {
    const char* title;
    const char* removal;
    std::optional<QString> AppSettings::*device;
    std::optional<QString> AppSettings::*otherDevice;
    void (StudioEngine::*assign)(std::optional<QString>);
};

constexpr CameraSlot extraCameras[] = {
    {"Deuxième caméra", "Retirer la deuxième caméra", &AppSettings::camera2ID, &AppSettings::camera3ID,
        &StudioEngine::setCamera2},
    {"Troisième caméra", "Retirer la troisième caméra", &AppSettings::camera3ID, &AppSettings::camera2ID,
        &StudioEngine::setCamera3},
};

void cameraSubmenu(Menu& menu, StudioEngine& engine, const CameraSlot& slot, const std::vector<CameraInfo>& cameras)
{
    const AppSettings& settings = engine.settings();
    const auto assigning = [&engine, assign = slot.assign](
                               std::optional<QString> id) { return [=, &engine] { (engine.*assign)(id); }; };
    bool hasEntries = false;
    MenuItem entry = menu.submenu(slot.title, [&](Menu& choices) {
        for (const CameraInfo& camera : cameras) {
            if (camera.id == settings.cameraID || camera.id == settings.*slot.otherDevice)
                continue;
            choices.item(camera.name, assigning(camera.id));
            hasEntries = true;
        }
        if (settings.*slot.device) {
            choices.separator();
            choices.item(slot.removal, assigning(std::nullopt));
            hasEntries = true;
        }
    });
    entry.enabled(hasEntries);
}

void askAlertURL(StudioEngine& engine)
{
    askText(
        {
            .title = "Ajouter des alertes",
            .message = "Colle l'URL de ton overlay d'alertes (StreamElements : Overlays → lien de l'overlay ; "
                       "Streamlabs : Alert Box → URL du widget).",
            .placeholder = "https://streamelements.com/overlay/…",
            .command = "Ajouter",
        },
        [&engine](const QString& alertURL) {
            if (const QString address = trimSpaces(alertURL); address.startsWith("http"))
                engine.addBrowser(address);
        });
}

void visibilityEntry(Menu& menu, StudioEngine& engine, EditorSelection element)
{
    const Binding<bool> visible = visibility(engine, element);
    menu.item(visible() ? "Masquer" : "Afficher", [visible, wanted = !visible()] { visible.set(wanted); });
}

void orderEntries(Menu& menu, StudioEngine& engine, Uuid overlay)
{
    menu.item("Premier plan", [=, &engine] { engine.moveOverlay(overlay, true); });
    menu.item("Arrière-plan", [=, &engine] { engine.moveOverlay(overlay, false); });
}

/// For the elements that a scene holds a list of.
void deletionEntry(Menu& menu, StudioEngine& engine, EditorSelection element)
{
    const auto add = [&](const char* title, void (StudioEngine::*remove)(Uuid)) {
        menu.item(title, [=, &engine] { (engine.*remove)(element.id); }).destructive();
    };
    switch (element.kind) {
    case Kind::overlay: menu.separator(); return add("Supprimer", &StudioEngine::removeOverlay);
    case Kind::text: return add("Supprimer", &StudioEngine::removeText);
    case Kind::browser: return add("Supprimer", &StudioEngine::removeBrowser);
    case Kind::nested: return add("Retirer", &StudioEngine::removeNestedScene);
    default: break;
    }
}

/// For those that it has at most once; their settings stay.
MenuItem removalEntry(Menu& menu, StudioEngine& engine, EditorSelection element, bool SceneFormat::*isShown)
{
    return menu.item("Retirer de cette scène", [=, &engine] {
        edited(engine, isShown).set(false);
        if (element.kind == Kind::drawing)
            engine.clearDrawing();
        if (engine.selection() == element)
            engine.selection = std::nullopt;
    });
}

} // namespace

void fillAddMenu(Menu& menu, StudioEngine& engine)
{
    menu.item("Image ou vidéo…", [&engine] { engine.importMedia(false); });
    menu.item("Image ou vidéo en fond plein écran…", [&engine] { engine.importMedia(true); });
    menu.item("Texte", [&engine] { engine.addText(); });
    menu.item("Titre animé", [&engine] { engine.addAnimatedTitle(); });
    menu.item("Mon titre animé (vidéo .mov / .mp4)…", [&engine] { engine.importMedia(false); });
    menu.item("Sous-titres en direct", [&engine] { engine.addCaptions(); });
    menu.item("Dessin au doigt", [&engine] { engine.addDrawing(); });
    menu.item("Match (Joueur 1 vs Joueur 2)", [&engine] { engine.addMatch(); });
    menu.submenu("Une autre scène (en petit)", [&](Menu& scenes) { otherScenes(scenes, engine); })
        .enabled(engine.settings().scenes.size() > 1);
    GuestMenu(menu, engine);
    menu.item("Alertes (StreamElements, Streamlabs…)", [&engine] { askAlertURL(engine); });
    const std::vector<CameraInfo> cameras = CameraCapture::cameras();
    for (const CameraSlot& slot : extraCameras)
        cameraSubmenu(menu, engine, slot, cameras);
}

void fillHandleMenu(Menu& menu, StudioEngine& engine, EditorSelection element)
{
    if (element.kind == Kind::camera || element.kind == Kind::screen)
        menu.item("Revenir au cadrage de départ", [&engine] { engine.resetFraming(); });
    if (element.kind == Kind::overlay) {
        orderEntries(menu, engine, element.id);
        visibilityEntry(menu, engine, element);
    }
    deletionEntry(menu, engine, element);
}

void fillChipMenu(Menu& menu, StudioEngine& engine, EditorSelection element)
{
    switch (element.kind) {
    case Kind::captions: removalEntry(menu, engine, element, &SceneFormat::showCaptions).destructive(); break;
    case Kind::match: removalEntry(menu, engine, element, &SceneFormat::showMatch).destructive(); break;
    case Kind::drawing:
        menu.item("Effacer le dessin", [&engine] { engine.clearDrawing(); });
        removalEntry(menu, engine, element, &SceneFormat::showDrawing).destructive();
        break;
    case Kind::guest:
        removalEntry(menu, engine, element, &SceneFormat::showGuest);
        menu.item("Terminer l'invité (toutes les scènes)", [&engine] { engine.removeGuest(); }).destructive();
        break;
    default:
        visibilityEntry(menu, engine, element);
        if (element.kind == Kind::overlay)
            orderEntries(menu, engine, element.id);
        deletionEntry(menu, engine, element);
    }
}

Binding<bool> visibility(StudioEngine& engine, EditorSelection element)
{
    switch (element.kind) {
    case Kind::overlay: return editedItem(engine, &SceneFormat::overlays, element.id).field(&OverlayItem::visible);
    case Kind::text: return editedItem(engine, &SceneFormat::texts, element.id).field(&TextItem::visible);
    case Kind::browser: return editedItem(engine, &SceneFormat::browsers, element.id).field(&BrowserItem::visible);
    default: return editedItem(engine, &SceneFormat::nested, element.id).field(&NestedScene::visible);
    }
}

} // namespace vellmore::ui
