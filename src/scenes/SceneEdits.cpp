#include "scenes/SceneEdits.h"

#include "base/Text.h"

#include <algorithm>

namespace vellmore::SceneEdits {
namespace {

// `base`, or `base` with the first number from 2 that no element bears.
template <typename Named>
QString uniqueName(const QString& base, const std::vector<Named>& taken)
{
    QString name = base;
    for (int number = 2; std::ranges::count(taken, name, &Named::name) > 0; ++number)
        name = base + ' ' + QString::number(number);
    return name;
}

QString appendTab(AppSettings& settings, const QString& name, SceneTab::Kind kind)
{
    settings.sceneTabs.push_back({Uuid::create().toString(), name, kind});
    return settings.sceneTabs.back().id;
}

Uuid appendScene(AppSettings& settings, StudioScene scene, const QString& tabID)
{
    scene.group = tabID;
    scene.name = uniqueName(scene.name, scenesIn(settings, tabID));
    settings.scenes.push_back(std::move(scene));
    return settings.scenes.back().id;
}

std::optional<GameLayout> gameLayoutFor(StudioScene::Template kind)
{
    switch (kind) {
    case StudioScene::Template::logicCamera: return GameLayout::gameCamera;
    case StudioScene::Template::camera: return GameLayout::camera;
    case StudioScene::Template::split: return GameLayout::split;
    default: return std::nullopt;
    }
}

} // namespace

std::vector<StudioScene> scenesIn(const AppSettings& settings, const QString& tabID)
{
    std::vector<StudioScene> scenes;
    std::ranges::copy_if(
        settings.scenes, std::back_inserter(scenes), [&](const StudioScene& scene) { return scene.group == tabID; });
    return scenes;
}

SceneTab tabOf(const AppSettings& settings, const StudioScene& scene)
{
    if (const SceneTab* tab = settings.tab(scene.group))
        return *tab;
    return (settings.sceneTabs.empty() ? SceneTab::defaults() : settings.sceneTabs).front();
}

QString addTab(AppSettings& settings, SceneTab::Kind kind)
{
    const QString id = appendTab(settings, uniqueName(L("Nouvel onglet"), settings.sceneTabs), kind);
    addScene(settings, StudioScene::Template::logicCamera, id);
    if (kind == SceneTab::Kind::game)
        settings.scenes.back().name = L("Jeu + caméra");
    return id;
}

QString addEditingTab(AppSettings& settings)
{
    const QString id = appendTab(settings, uniqueName(L("Montage"), settings.sceneTabs), SceneTab::Kind::capture);
    for (const StudioScene& scene : StudioScene::editingSet())
        appendScene(settings, scene, id);
    return id;
}

QString addAlbumTab(AppSettings& settings)
{
    const QString name = "Album";
    const QString id = appendTab(settings, name, SceneTab::Kind::capture);
    StudioScene scene = StudioScene::make(name, SceneLayout::camera);
    for (const CanvasFormat format : allCases<CanvasFormat>()) {
        SceneFormat& content = scene[format];
        content.showCamera = false;
        content.showCamera2 = settings.camera2ID.has_value();
        content.camera2Box = FrameBox::full();
        content.showCaptions = false;
    }
    appendScene(settings, scene, id);
    return id;
}

void renameTab(AppSettings& settings, const QString& tabID, const QString& name)
{
    const QString trimmed = trimSpaces(name);
    if (SceneTab* tab = settings.tab(tabID); tab && !trimmed.isEmpty())
        tab->name = trimmed;
}

std::optional<Uuid> firstSceneOutside(const AppSettings& settings, const QString& tabID)
{
    for (const SceneTab& tab : settings.sceneTabs) {
        const auto first = std::ranges::find(settings.scenes, tab.id, &StudioScene::group);
        if (tab.id != tabID && first != settings.scenes.end())
            return first->id;
    }
    return std::nullopt;
}

bool canDeleteTab(const AppSettings& settings, const QString& tabID, bool isLive)
{
    const bool onAir = isLive && settings.activeScene().group == tabID;
    return settings.tab(tabID) && !onAir && firstSceneOutside(settings, tabID);
}

void removeTab(AppSettings& settings, const QString& tabID)
{
    const QString id = tabID; // the argument may belong to the tab that goes
    std::erase_if(settings.scenes, [&](const StudioScene& scene) { return scene.group == id; });
    std::erase_if(settings.sceneTabs, [&](const SceneTab& tab) { return tab.id == id; });
}

Uuid addScene(AppSettings& settings, StudioScene::Template kind, const QString& tabID)
{
    StudioScene scene = StudioScene::make(kind);
    const SceneTab* tab = settings.tab(tabID);
    if (const auto layout = gameLayoutFor(kind); layout && tab && tab->kind == SceneTab::Kind::game) {
        for (const CanvasFormat format : allCases<CanvasFormat>())
            applyGameLayout(*layout, scene[format], format);
    }
    return appendScene(settings, scene, tabID);
}

std::optional<Uuid> duplicateScene(AppSettings& settings, const Uuid& id)
{
    const auto original = std::ranges::find(settings.scenes, id, &StudioScene::id);
    if (original == settings.scenes.end())
        return std::nullopt;
    StudioScene copy = *original;
    copy.id = Uuid::create();
    copy.name += " (copie)";
    return settings.scenes.insert(original + 1, copy)->id;
}

void renameScene(AppSettings& settings, const Uuid& id, const QString& name)
{
    if (const QString trimmed = trimSpaces(name); !trimmed.isEmpty())
        settings.updateScene(id, [&](StudioScene& scene) { scene.name = trimmed; });
}

std::optional<Uuid> neighbourOf(const AppSettings& settings, const Uuid& id)
{
    const StudioScene* scene = settings.scene(id);
    if (!scene)
        return std::nullopt;
    const std::vector<StudioScene> siblings = scenesIn(settings, scene->group);
    if (siblings.size() < 2)
        return std::nullopt;
    const auto place = std::ranges::find(siblings, id, &StudioScene::id);
    return (place == siblings.begin() ? place + 1 : place - 1)->id;
}

void moveScene(AppSettings& settings, const Uuid& id, int offset)
{
    std::vector<StudioScene>& scenes = settings.scenes;
    const auto moved = std::ranges::find(scenes, id, &StudioScene::id);
    if (moved == scenes.end() || offset == 0)
        return;
    for (auto index = moved - scenes.begin() + offset; index >= 0 && index < std::ssize(scenes); index += offset) {
        if (scenes[index].group == moved->group)
            return std::swap(scenes[index], *moved);
    }
}

void moveScene(AppSettings& settings, const Uuid& id, const Uuid& target)
{
    const auto from = std::ranges::find(settings.scenes, id, &StudioScene::id);
    const auto to = std::ranges::find(settings.scenes, target, &StudioScene::id);
    if (from == settings.scenes.end() || to == settings.scenes.end() || from->group != to->group)
        return;
    if (from < to)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
}

std::optional<QString> saveTemplate(AppSettings& settings, const Uuid& sceneID, const QString& name)
{
    const QString trimmed = trimSpaces(name);
    const StudioScene* scene = settings.scene(sceneID);
    if (trimmed.isEmpty() || !scene)
        return std::nullopt;
    std::erase_if(settings.sceneTemplates, [&](const StudioScene& saved) { return saved.name.toLower() == trimmed.toLower(); });
    settings.sceneTemplates.push_back(
        {.name = trimmed, .horizontal = scene->horizontal, .vertical = scene->vertical, .group = scene->group});
    return trimmed;
}

Uuid addScene(AppSettings& settings, const StudioScene& saved, const QString& tabID)
{
    StudioScene scene = saved;
    scene.id = Uuid::create();
    for (const CanvasFormat format : allCases<CanvasFormat>()) {
        for (TextItem& text : scene[format].texts)
            text.id = Uuid::create();
    }
    return appendScene(settings, scene, tabID);
}

std::vector<StudioScene> mergeDrafts(
    const std::vector<StudioScene>& start, const std::vector<StudioScene>& drafts, std::vector<StudioScene> current)
{
    for (StudioScene& scene : current) {
        const auto before = std::ranges::find(start, scene.id, &StudioScene::id);
        const auto draft = std::ranges::find(drafts, scene.id, &StudioScene::id);
        if (before == start.end() || draft == drafts.end())
            continue;
        for (const CanvasFormat format : allCases<CanvasFormat>()) {
            if ((*draft)[format] != (*before)[format])
                scene[format] = (*draft)[format];
        }
    }
    return current;
}

} // namespace vellmore::SceneEdits
