// Creating, arranging and deleting tabs, scenes and templates, and the scene preset. Main thread; the media that go are
// decided and deleted on the file queue.
#include "engine/StudioEngine.h"

#include "base/Text.h"
#include "engine/Dialogs.h"
#include "scenes/MediaFiles.h"
#include "scenes/SceneEdits.h"
#include "scenes/ScenePreset.h"

namespace vellmore {

std::vector<StudioScene> StudioEngine::scenesIn(const QString& tabID) const
{
    return SceneEdits::scenesIn(settings(), tabID);
}

SceneTab StudioEngine::tabOf(const StudioScene& scene) const
{
    return SceneEdits::tabOf(settings(), scene);
}

bool StudioEngine::isGameScene(const StudioScene& scene) const
{
    return tabOf(scene).kind == SceneTab::Kind::game;
}

QString StudioEngine::addTab(SceneTab::Kind kind)
{
    QString id;
    updateSettings([&](AppSettings& record) { id = SceneEdits::addTab(record, kind); });
    return id;
}

QString StudioEngine::addEditingTab()
{
    QString id;
    updateSettings([&](AppSettings& record) { id = SceneEdits::addEditingTab(record); });
    return id;
}

QString StudioEngine::addAlbumTab()
{
    QString id;
    updateSettings([&](AppSettings& record) { id = SceneEdits::addAlbumTab(record); });
    return id;
}

void StudioEngine::renameTab(const QString& tabID, const QString& name)
{
    updateSettings([&](AppSettings& record) { SceneEdits::renameTab(record, tabID, name); });
}

bool StudioEngine::canDeleteTab(const QString& tabID) const
{
    return SceneEdits::canDeleteTab(settings(), tabID, isLive());
}

std::optional<QString> StudioEngine::whyTabStays(const QString& tabID) const
{
    if (canDeleteTab(tabID) || settings().sceneTabs.size() < 2)
        return std::nullopt;
    if (isLive() && settings().activeScene().group == tabID)
        return L("Pendant le live, impossible de supprimer l'onglet de la scène à l'antenne");
    return L("Impossible de supprimer cet onglet : c'est le seul qui a des scènes");
}

void StudioEngine::deleteTab(QString tabID)
{
    if (!canDeleteTab(tabID))
        return;
    // The program leaves first, by a write of its own, so that it has a scene to make its transition from.
    if (liveScene().group == tabID) {
        updateSettings([&](AppSettings& record) { record.activeSceneID = SceneEdits::firstSceneOutside(record, tabID); });
        applyTabAudio();
        applyTabCameras();
    }
    // The change handling moves the editor off a scene that is gone.
    const std::set<QString> files = MediaFiles::usedBy(scenesIn(tabID));
    updateSettings([&](AppSettings& record) { SceneEdits::removeTab(record, tabID); });
    discardMedia(files);
}

void StudioEngine::addScene(StudioScene::Template kind, QString tabID, bool select)
{
    const auto add = [this, kind, tabID, select](const QStringList& background) {
        Uuid id;
        updateSettings([&](AppSettings& record) { id = SceneEdits::addScene(record, kind, tabID); });
        if (select)
            selectScene(id);
        for (const CanvasFormat format : allCases<CanvasFormat>())
            addMedia(background, id, format, true);
    };
    if (kind == StudioScene::Template::image)
        dialogs->openFiles({L("Choisis l'image de la scène"), MediaFiles::imageExtensions}, m_lifetime.guard(add));
    else if (kind == StudioScene::Template::video)
        dialogs->openFiles(
            {L("Choisis la vidéo de la scène (elle tournera en boucle)"), OverlayItem::videoExtensions()}, m_lifetime.guard(add));
    else
        add({});
}

void StudioEngine::addScene(const StudioScene& savedTemplate, const QString& tabID)
{
    Uuid id;
    updateSettings([&](AppSettings& record) { id = SceneEdits::addScene(record, savedTemplate, tabID); });
    selectScene(id);
}

void StudioEngine::duplicateScene(Uuid id)
{
    std::optional<Uuid> copy;
    updateSettings([&](AppSettings& record) { copy = SceneEdits::duplicateScene(record, id); });
    if (copy)
        selectScene(*copy);
}

void StudioEngine::renameScene(Uuid id, const QString& name)
{
    updateSettings([&](AppSettings& record) { SceneEdits::renameScene(record, id, name); });
}

void StudioEngine::deleteScene(Uuid id)
{
    const std::optional<Uuid> neighbour = SceneEdits::neighbourOf(settings(), id);
    if (!neighbour)
        return;
    const std::set<QString> files = MediaFiles::usedBy({*settings().scene(id)});
    if (liveScene().id == id)
        updateSettings([&](AppSettings& record) { record.activeSceneID = neighbour; });
    if (editingSceneID() == id)
        editingSceneID = *neighbour;
    updateSettings(
        [&](AppSettings& record) { std::erase_if(record.scenes, [&](const StudioScene& scene) { return scene.id == id; }); });
    discardMedia(files);
}

void StudioEngine::moveScene(Uuid id, int offset)
{
    updateSettings([&](AppSettings& record) { SceneEdits::moveScene(record, id, offset); });
}

void StudioEngine::moveScene(Uuid id, Uuid onto)
{
    updateSettings([&](AppSettings& record) { SceneEdits::moveScene(record, id, onto); });
}

void StudioEngine::saveSceneTemplate(Uuid sceneID, const QString& name)
{
    std::optional<QString> savedAs;
    updateSettings([&](AppSettings& record) { savedAs = SceneEdits::saveTemplate(record, sceneID, name); });
    if (savedAs)
        showBanner(L("Modèle « %@ » enregistré : « + » → Mes modèles.", *savedAs));
}

void StudioEngine::deleteSceneTemplate(Uuid id)
{
    const std::set<QString> files = MediaFiles::usedBy(settings().sceneTemplates);
    updateSettings([&](AppSettings& record) {
        std::erase_if(record.sceneTemplates, [&](const StudioScene& saved) { return saved.id == id; });
    });
    discardMedia(files);
}

bool StudioEngine::hasScenePreset() const
{
    return ScenePreset::exists();
}

void StudioEngine::saveScenePreset()
{
    if (!ScenePreset::save({settings().sceneTabs, settings().scenes}))
        alert = L("Impossible d'enregistrer les scènes d'origine.");
}

void StudioEngine::restoreScenePreset()
{
    const std::optional<SceneSet> preset = ScenePreset::recall();
    if (!preset) {
        alert = L("Aucune scène d'origine enregistrée.");
        return;
    }
    const std::set<QString> files = MediaFiles::usedBy(settings().scenes);
    selection = std::nullopt;
    // Before the write, so that the captures which it starts are those of the scene that will be edited.
    editingSceneID = liveScene().id;
    updateSettings([&](AppSettings& record) {
        record.sceneTabs = preset->tabs;
        record.scenes = preset->scenes;
        record.activeSceneID = record.activeScene().id;
    });
    discardMedia(files);
}

} // namespace vellmore
