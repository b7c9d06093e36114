#include "model/SettingsJson.h"

#include "base/Text.h"
#include "model/JsonFields.h"

#include <algorithm>

namespace vellmore {
namespace {

using codec::readMember;

constexpr int highestFPS = 240;
constexpr int usualFPS = 30;
constexpr double longestAudioOffsetMs = 60'000;

void keepOneDestinationPerPlatform(AppSettings& settings)
{
    const std::vector<DestinationConfig> stored = std::exchange(settings.destinations, {});
    for (const Platform platform : allCases<Platform>()) {
        const auto first = std::ranges::find(stored, platform, &DestinationConfig::platform);
        settings.destinations.push_back(first != stored.end() ? *first : DestinationConfig::defaults(platform));
    }
}

// Older files had no list of tables, and accents in the names of the built-in ones.
void listUsedLUTs(AppSettings& settings)
{
    for (int slot = 0; slot < AppSettings::cameraSlots; ++slot) {
        CameraLook& look = settings.look(slot);
        if (!look.lutFile)
            continue;
        look.lutFile = LUTEntry::currentFile(*look.lutFile);
        const bool listed = std::ranges::count(settings.luts, *look.lutFile, &LUTEntry::file) > 0;
        if (!listed && !look.lutFile->startsWith(LUTEntry::builtinPrefix))
            settings.luts.push_back({*look.lutFile, look.lutName.value_or("LUT")});
    }
}

// Before there were two voice tracks, one effect was put on a chosen track.
void carrySingleVoiceEffect(const Json& json, AppSettings& settings)
{
    if (json.contains("track1Denoise") || json.contains("track2Denoise"))
        return;
    const bool onSecond = readMember<int>(json, "voiceFXTrack") == 2;
    (onSecond ? settings.track2Voice : settings.track1Voice) =
        readMember<VoicePreset>(json, "voicePreset").value_or(VoicePreset::normal);
    (onSecond ? settings.track2Denoise : settings.track1Denoise) = readMember<double>(json, "noiseReduction").value_or(0);
}

SceneFormat formatFromSinglePicture(const Json& json, CanvasFormat format)
{
    const auto key = [&](const char* name) { return QByteArray(name) + (format == CanvasFormat::horizontal ? 'H' : 'V'); };
    SceneFormat content(format);
    content.applyLayout(
        readMember<SceneLayout>(json, key("layout").constData()).value_or(SceneLayout::camera), format, defaultScreenAspect);
    // A full-canvas camera was stored for "not placed yet", and would hide the screen.
    if (const auto box = readMember<FrameBox>(json, key("cameraBox").constData()); box && *box != FrameBox::full())
        content.cameraBox = *box;
    content.screenBox = readMember<FrameBox>(json, key("screenBox").constData()).value_or(content.screenBox);
    content.overlays = readMember<std::vector<OverlayItem>>(json, key("overlays").constData()).value_or(content.overlays);
    return content;
}

// Before there were scenes, each canvas had one picture.
void buildScenesFromSinglePicture(const Json& json, AppSettings& settings)
{
    StudioScene music{.name = L("Je chante")};
    StudioScene talk{.name = L("Discussion")};
    for (const CanvasFormat format : allCases<CanvasFormat>()) {
        music[format] = formatFromSinglePicture(json, format);
        talk[format].overlays = music[format].overlays;
    }
    settings.scenes = {StudioScene::intro(), music, talk, StudioScene::pause()};
    settings.activeSceneID = music.id;
}

// Offered once: a user who deleted the tab does not get it back.
void addEditingTab(AppSettings& settings)
{
    if (!std::exchange(settings.editingTabAdded, true) && !settings.tab(TabID::editing))
        settings.sceneTabs.push_back({.id = TabID::editing, .name = L("Montage")});
    const bool hasScenes = std::ranges::count(settings.scenes, QString(TabID::editing), &StudioScene::group) > 0;
    if (settings.tab(TabID::editing) && !hasScenes)
        std::ranges::move(StudioScene::editingSet(), std::back_inserter(settings.scenes));
}

// The editing scenes first showed the main display; once, they are moved to the editing application.
void followEditingApplication(AppSettings& settings)
{
    if (std::exchange(settings.editingFollowsApp, true))
        return;
    for (StudioScene& scene : settings.scenes) {
        for (const CanvasFormat format : allCases<CanvasFormat>()) {
            if (scene.group == TabID::editing && scene[format].screenSource == ScreenSource::display(0))
                scene[format].screenSource = ScreenSource::anyEditor();
        }
    }
}

// The clocks divide by the rate and count the offset in nanoseconds.
void boundTimings(AppSettings& settings)
{
    const auto bound = [](double& offsetMs) { offsetMs = std::clamp(offsetMs, -longestAudioOffsetMs, longestAudioOffsetMs); };
    if (settings.fps < 1 || settings.fps > highestFPS)
        settings.fps = usualFPS;
    bound(settings.audioOffsetMs);
    for (SceneTab& tab : settings.sceneTabs) {
        if (tab.audioOffsetMs)
            bound(*tab.audioOffsetMs);
    }
}

void bringUpToDate(const Json& json, AppSettings& settings)
{
    keepOneDestinationPerPlatform(settings);
    listUsedLUTs(settings);
    carrySingleVoiceEffect(json, settings);
    if (settings.sceneTabs.empty())
        settings.sceneTabs = SceneTab::defaults();
    if (settings.scenes.empty())
        buildScenesFromSinglePicture(json, settings);
    if (!settings.activeSceneID)
        settings.activeSceneID = settings.scenes.front().id;
    addEditingTab(settings);
    followEditingApplication(settings);
    boundTimings(settings);
}

bool allNumbersFinite(const Json& json)
{
    if (json.is_structured())
        return std::all_of(json.begin(), json.end(), allNumbersFinite);
    return !json.is_number_float() || std::isfinite(json.get<double>());
}

std::optional<QByteArray> encode(const Json& json, JsonLayout layout)
{
    if (!allNumbersFinite(json))
        return std::nullopt;
    // A slash can only stand inside a string, where the file's format escapes it.
    return dumpJson(json, layout).replace("/", "\\/");
}

Json parse(const QByteArray& bytes)
{
    return parseJson(bytes).value_or(Json());
}

} // namespace

std::optional<DecodedSettings> decodeSettings(const QByteArray& bytes)
{
    const Json json = parse(bytes);
    codec::Findings findings;
    std::optional<AppSettings> settings = codec::Codec<AppSettings>::read(json, findings);
    if (!settings)
        return std::nullopt;
    bringUpToDate(json, *settings);
    return DecodedSettings{std::move(*settings), findings.lossy};
}

QStringList replaceNonFiniteNumbers(AppSettings& settings)
{
    codec::Repairs repairs;
    codec::repair(
        settings, [] { return AppSettings(); }, repairs);
    return repairs.replaced;
}

std::optional<QByteArray> encodeSettings(const AppSettings& settings)
{
    return encode(codec::write(settings), JsonLayout::pretty);
}

std::optional<QByteArray> encodeSettingsCompactly(const AppSettings& settings)
{
    return encode(codec::write(settings), JsonLayout::compact);
}

std::optional<SceneSet> decodeSceneSet(const QByteArray& bytes)
{
    codec::Findings findings;
    return codec::Codec<SceneSet>::read(parse(bytes), findings);
}

std::optional<QByteArray> encodeSceneSet(const SceneSet& set)
{
    return encode(codec::write(set), JsonLayout::compact);
}

} // namespace vellmore
