// The one record that the studio persists. The engine holds the live copy on the main thread; other
// threads get copies of what they need. Its stored form is in SettingsJson.h.
#pragma once

#include "model/AudioSettings.h"
#include "model/CameraLook.h"
#include "model/Destination.h"
#include "model/FeatureSettings.h"
#include "model/StudioAction.h"
#include "model/StudioScene.h"
#include "model/TransitionStyle.h"

#include <set>

namespace vellmore {

struct AppSettings {
    static constexpr int cameraSlots = 3;

    std::vector<DestinationConfig> destinations; // One per platform, in the platforms' order.
    std::vector<StudioScene> scenes; // Of every tab; never empty.
    std::optional<Uuid> activeSceneID; // May name no scene: read it through `activeScene`.
    CanvasFormat previewFormat = CanvasFormat::horizontal;
    bool studioMode = false;
    TransitionStyle transition = defaultTransitionStyle;
    double transitionDuration = defaultTransitionSeconds;
    std::optional<QString> stingerFile;
    double stingerCut = defaultStingerCut;

    std::optional<QString> cameraID;
    std::optional<QString> camera2ID;
    std::optional<QString> camera3ID;
    CameraLook cameraLook;
    CameraLook camera2Look;
    CameraLook camera3Look;
    std::vector<LUTEntry> luts;
    std::vector<SceneTab> sceneTabs; // Never empty.
    CaptionSettings captions;
    MatchSettings match;
    DrawingSettings drawing;

    std::vector<AlbumTrack> albumTracks;
    std::optional<QString> guestApp;
    OutputResolution recordQuality = OutputResolution::p1080;
    bool editingTabAdded = false; // Marks a one-time migration.
    bool editingFollowsApp = false; // Marks a one-time migration.

    double guestGainDB = 0;
    bool guestMuted = false;
    bool ducking = false;
    double duckingDB = 10;
    bool discordVoice = false;
    double discordGainDB = 0;
    bool discordMuted = false;
    bool crowdVoice = false;
    QString crowdApp = defaultCrowdApp;
    double crowdGainDB = 0;
    bool crowdMuted = false;

    bool floatingMute = false;
    bool floatingRemote = true;
    bool floatingMusic = true;

    double albumGainDB = 0;
    bool albumMonitor = true;
    bool albumMuted = false;
    bool albumDuck = true;
    double albumDuckDB = 7;
    QString audioSource = logicAudioSource;
    double audioOffsetMs = 0;
    double audioGainDB = 0;
    std::optional<QString> micSource;
    double micGainDB = 0;
    VoicePreset track1Voice = VoicePreset::normal;
    VoicePreset track2Voice = VoicePreset::normal;
    double track1Denoise = 0;
    double track2Denoise = 0;

    int fps = 30;
    RecordMode recordMode = RecordMode::horizontal;
    bool recordWAV = false;
    bool signClips = true;
    bool recordWithLive = false;
    bool recordStems = true;

    QString twitchChannel;
    QString twitchClientID;
    QString kickChannel;
    QString kickChatroomID;
    QString kickClientID;

    std::map<QString, HotkeyCombo> hotkeys; // By the action's raw value.
    QStringList hotkeysOff; // Raw values too.
    bool remoteAPI = true;
    QString remoteToken;
    bool phoneRemote = false;

    bool onboardingDone = false;
    QStringList seenTips;
    QString updateFeedURL;
    bool anonymousStats = true;
    CanvasFormat virtualCameraFormat = CanvasFormat::horizontal;

    std::vector<PluginRef> track1Plugins;
    std::vector<PluginRef> track2Plugins;
    std::vector<PluginPreset> pluginPresets;
    std::vector<StudioScene> sceneTemplates;

    QString liveTitle;
    QString liveCategory;
    QString youtubeAPIKey;
    QString youtubeClientID;
    QString youtubeChannelID;
    QString youtubeVideoID;

    // Out of line, so that every user of this header does not compile them again.
    AppSettings();
    AppSettings(const AppSettings&);
    AppSettings(AppSettings&&) noexcept;
    AppSettings& operator=(const AppSettings&);
    AppSettings& operator=(AppSettings&&) noexcept;
    ~AppSettings();
    bool operator==(const AppSettings&) const;

    // The pointers and references below point into the record: hold none across a settings write.

    // The scene on air; the first one when `activeSceneID` names none.
    const StudioScene& activeScene() const;
    const StudioScene* scene(const std::optional<Uuid>& id) const;
    // Does nothing when no scene has that identifier.
    void updateScene(const Uuid& id, const std::function<void(StudioScene&)>& change);
    const SceneTab* tab(const QString& id) const;
    SceneTab* tab(const QString& id);
    const DestinationConfig& destination(Platform platform) const;
    DestinationConfig& destination(Platform platform);

    // Slot 0 is camera 1.
    const CameraLook& look(int slot) const;
    CameraLook& look(int slot);
    const std::optional<QString>& camera(int slot) const;
    std::optional<QString>& camera(int slot);

    std::optional<ScreenSource> guestSource() const;
    // Visits both formats of these scenes, and of the scenes nested in them as deep as they are drawn.
    using ContentVisitor = std::function<void(const SceneFormat&, CanvasFormat)>;
    void visitDrawn(const std::vector<StudioScene>& shown, const ContentVisitor& visit) const;
    // The displays and windows that these scenes need captured.
    std::set<ScreenSource> screenSources(const std::vector<StudioScene>& shown) const;

    // Brings the profile's tab to the front and its main scene on air.
    void apply(StudioScene::Profile profile);
};

} // namespace vellmore
