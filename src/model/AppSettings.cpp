#include "model/AppSettings.h"

#include "base/Text.h"

#include <algorithm>

namespace vellmore {
namespace {

// The first element with that identifier, or null.
template <typename List, typename ID>
auto* withID(List& list, const ID& id)
{
    const auto found = std::ranges::find_if(list, [&](const auto& element) { return element.id == id; });
    return found == list.end() ? nullptr : &*found;
}

template <typename T>
T& inSlot(int slot, T& first, T& second, T& third)
{
    return slot == 1 ? second : slot == 2 ? third : first;
}

struct ProfileStart {
    QLatin1String tab;
    const char* scene;
};

constexpr std::array<ProfileStart, 5> profileStarts{{
    {TabID::music, "Je chante"},
    {TabID::game, "Jeu + caméra"},
    {TabID::editing, "Montage + caméra"},
    {TabID::talk, "Face caméra"},
    {},
}};

} // namespace

AppSettings::AppSettings()
    : scenes(StudioScene::defaultSet())
    , activeSceneID(scenes[1].id)
    , sceneTabs(SceneTab::defaults())
{
    for (const Platform platform : allCases<Platform>())
        destinations.push_back(DestinationConfig::defaults(platform));
}

AppSettings::AppSettings(const AppSettings&) = default;
AppSettings::AppSettings(AppSettings&&) noexcept = default;
AppSettings& AppSettings::operator=(const AppSettings&) = default;
AppSettings& AppSettings::operator=(AppSettings&&) noexcept = default;
AppSettings::~AppSettings() = default;
bool AppSettings::operator==(const AppSettings&) const = default;

const StudioScene& AppSettings::activeScene() const
{
    const StudioScene* active = scene(activeSceneID);
    return active ? *active : scenes.front();
}

const StudioScene* AppSettings::scene(const std::optional<Uuid>& id) const
{
    return withID(scenes, id);
}

void AppSettings::updateScene(const Uuid& id, const std::function<void(StudioScene&)>& change)
{
    if (StudioScene* found = withID(scenes, id))
        change(*found);
}

const SceneTab* AppSettings::tab(const QString& id) const
{
    return withID(sceneTabs, id);
}

SceneTab* AppSettings::tab(const QString& id)
{
    return withID(sceneTabs, id);
}

const DestinationConfig& AppSettings::destination(Platform platform) const
{
    return destinations.at(static_cast<std::size_t>(platform));
}

DestinationConfig& AppSettings::destination(Platform platform)
{
    return destinations.at(static_cast<std::size_t>(platform));
}

const CameraLook& AppSettings::look(int slot) const
{
    return inSlot(slot, cameraLook, camera2Look, camera3Look);
}

CameraLook& AppSettings::look(int slot)
{
    return inSlot(slot, cameraLook, camera2Look, camera3Look);
}

const std::optional<QString>& AppSettings::camera(int slot) const
{
    return inSlot(slot, cameraID, camera2ID, camera3ID);
}

std::optional<QString>& AppSettings::camera(int slot)
{
    return inSlot(slot, cameraID, camera2ID, camera3ID);
}

std::optional<ScreenSource> AppSettings::guestSource() const
{
    return guestApp ? std::optional(ScreenSource::window(*guestApp, {})) : std::nullopt;
}

void AppSettings::visitDrawn(const std::vector<StudioScene>& shown, const ContentVisitor& visit) const
{
    const auto descend = [&](auto& self, const SceneFormat& content, CanvasFormat format, int depth) -> void {
        visit(content, format);
        for (const NestedScene& nested : content.nested) {
            const StudioScene* inner = nested.visible && depth < NestedScene::deepest ? scene(nested.sceneID) : nullptr;
            if (inner)
                self(self, (*inner)[format], format, depth + 1);
        }
    };
    for (const StudioScene& shownScene : shown) {
        for (const CanvasFormat format : allCases<CanvasFormat>())
            descend(descend, shownScene[format], format, 0);
    }
}

std::set<ScreenSource> AppSettings::screenSources(const std::vector<StudioScene>& shown) const
{
    std::set<ScreenSource> sources;
    visitDrawn(shown, [&](const SceneFormat& content, CanvasFormat) {
        if (usesScreen(content.layout))
            sources.insert(content.screenSource);
        if (content.showGuest && guestApp)
            sources.insert(*guestSource());
    });
    return sources;
}

void AppSettings::apply(StudioScene::Profile profile)
{
    if (profile == StudioScene::Profile::mixed)
        return;
    if (profile == StudioScene::Profile::talk && !tab(TabID::talk)) {
        sceneTabs.push_back({.id = TabID::talk, .name = L("Discussion")});
        std::ranges::move(StudioScene::talkSet(), std::back_inserter(scenes));
    }

    const ProfileStart start = entryOf(profile, profileStarts);
    const auto chosenTab = std::ranges::find(sceneTabs, QString(start.tab), &SceneTab::id);
    if (chosenTab == sceneTabs.end())
        return;
    std::rotate(sceneTabs.begin(), chosenTab, chosenTab + 1);

    auto chosen = std::ranges::find_if(
        scenes, [&](const StudioScene& candidate) { return candidate.group == start.tab && candidate.name == L(start.scene); });
    if (chosen == scenes.end())
        chosen = std::ranges::find(scenes, QString(start.tab), &StudioScene::group);
    if (chosen != scenes.end())
        activeSceneID = chosen->id;
}

} // namespace vellmore
