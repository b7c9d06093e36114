#include "scenes/PackSettings.h"

#include <algorithm>

namespace vellmore::ScenePack {
namespace {

constexpr std::array privateTexts{&AppSettings::twitchClientID, &AppSettings::twitchChannel, &AppSettings::kickChannel,
    &AppSettings::kickChatroomID, &AppSettings::kickClientID, &AppSettings::youtubeAPIKey, &AppSettings::youtubeChannelID,
    &AppSettings::youtubeVideoID, &AppSettings::youtubeClientID, &AppSettings::remoteToken, &AppSettings::updateFeedURL};

// Templates hold scenes too.
template <typename Settings, typename Visit>
void forEachFormat(Settings& settings, Visit visit)
{
    for (auto* scenes : {&settings.sceneTemplates, &settings.scenes}) {
        for (auto& scene : *scenes) {
            for (const CanvasFormat format : allCases<CanvasFormat>())
                visit(scene[format]);
        }
    }
}

void keepPersonalSettings(AppSettings& pack, const AppSettings& current)
{
    const auto keep = [&](auto... field) { ((pack.*field = current.*field), ...); };
    for (const auto text : privateTexts)
        keep(text);
    keep(&AppSettings::cameraID, &AppSettings::camera2ID, &AppSettings::camera3ID, &AppSettings::audioSource,
        &AppSettings::micSource);
    keep(&AppSettings::destinations, &AppSettings::albumTracks, &AppSettings::remoteAPI, &AppSettings::phoneRemote);
    keep(&AppSettings::onboardingDone, &AppSettings::seenTips, &AppSettings::anonymousStats);
}

// Gives users their addresses back when they import their own pack. A template shares its pages' identifiers with the scene
// it was saved from, and may have another address, so it asks its own former self first.
void restoreAddresses(AppSettings& pack, const AppSettings& current)
{
    using Addresses = std::map<Uuid, QString>;
    const auto collect = [](const SceneFormat& content, Addresses& addresses) {
        for (const BrowserItem& page : content.browsers)
            addresses[page.id] = page.url;
    };
    const auto fill = [](SceneFormat& content, Addresses& addresses) {
        for (BrowserItem& page : content.browsers) {
            if (page.url.isEmpty())
                page.url = addresses[page.id];
        }
    };

    for (const auto list : {&AppSettings::scenes, &AppSettings::sceneTemplates}) {
        for (StudioScene& scene : pack.*list) {
            const auto own = std::ranges::find(current.*list, scene.id, &StudioScene::id);
            if (own == (current.*list).end())
                continue;
            for (const CanvasFormat format : allCases<CanvasFormat>()) {
                Addresses addresses;
                collect((*own)[format], addresses);
                fill(scene[format], addresses);
            }
        }
    }
    Addresses anywhere;
    forEachFormat(current, [&](const SceneFormat& content) { collect(content, anywhere); });
    forEachFormat(pack, [&](SceneFormat& content) { fill(content, anywhere); });
}

QStringList withPresent(QStringList list, std::initializer_list<std::optional<QString>> values)
{
    for (const std::optional<QString>& value : values) {
        if (value)
            list << *value;
    }
    return list;
}

void repairSoundSources(AppSettings& pack, const AppSettings& current, const Devices& devices)
{
    QStringList available = devices.soundInputs;
    for (const SceneTab& tab : current.sceneTabs)
        available = withPresent(available, {tab.audioSource, tab.micSource});

    for (SceneTab& tab : pack.sceneTabs) {
        const QString source = tab.audioSource.value_or(logicAudioSource);
        if (source != logicAudioSource && !devices.isSoundAppSource(source) && !available.contains(source))
            tab.audioSource = current.audioSource;
        if (tab.micSource && !tab.micSource->isEmpty() && !available.contains(*tab.micSource))
            tab.micSource = current.micSource.value_or(QString());
    }
}

// A tab would switch to the cameras it remembers. It may do so only when they are this user's.
void forgetForeignCameras(AppSettings& pack, const AppSettings& current, const Devices& devices)
{
    QStringList known = withPresent(devices.cameras, {current.cameraID, current.camera2ID, current.camera3ID});
    for (const SceneTab& tab : current.sceneTabs)
        known = withPresent(known, {tab.cameraID, tab.camera2ID});

    for (SceneTab& tab : pack.sceneTabs) {
        QStringList named = withPresent({}, {tab.cameraID, tab.camera2ID});
        named.removeAll(devices.anyCaptureCard);
        const bool namesOwnCameras =
            !named.isEmpty() && std::ranges::all_of(named, [&](const QString& id) { return known.contains(id); });
        const SceneTab* own = current.tab(tab.id);
        const bool asBefore =
            own && own->camerasKnown == tab.camerasKnown && own->cameraID == tab.cameraID && own->camera2ID == tab.camera2ID;
        if (!namesOwnCameras && !asBefore) {
            tab.cameraID.reset();
            tab.camera2ID.reset();
            tab.camerasKnown.reset();
        }
    }
}

// The files are unpacked under composed names, which other systems do not all use.
void composeFileNames(AppSettings& pack)
{
    const auto compose = [](QString& name) { name = name.normalized(QString::NormalizationForm_C); };
    forEachFormat(pack, [&](SceneFormat& content) {
        for (OverlayItem& overlay : content.overlays)
            compose(overlay.file);
    });
    for (LUTEntry& entry : pack.luts)
        compose(entry.file);
    for (int slot = 0; slot < AppSettings::cameraSlots; ++slot) {
        if (std::optional<QString>& file = pack.look(slot).lutFile)
            compose(*file);
    }
}

} // namespace

AppSettings withoutPrivateData(AppSettings settings)
{
    for (const auto text : privateTexts)
        (settings.*text).clear();
    settings.albumTracks.clear();
    settings.phoneRemote = false;
    // The address of an alerts page is its password.
    forEachFormat(settings, [](SceneFormat& content) {
        for (BrowserItem& page : content.browsers)
            page.url.clear();
    });
    for (DestinationConfig& destination : settings.destinations)
        destination.server.clear();
    return settings;
}

AppSettings adopt(AppSettings pack, const AppSettings& current, const Devices& devices)
{
    keepPersonalSettings(pack, current);
    restoreAddresses(pack, current);
    repairSoundSources(pack, current, devices);
    forgetForeignCameras(pack, current, devices);
    composeFileNames(pack);
    return pack;
}

} // namespace vellmore::ScenePack
