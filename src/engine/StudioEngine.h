// The centre of the studio: it holds the settings and all the state that views follow, owns every component, and sequences
// them. Main thread only; the render and sound threads see nothing of it but `Shared`.
//
// Members are listed by topic, and each topic is implemented in its own StudioEngine+Topic.cpp. Views read published state
// as `engine.isLive()`. They may assign what is theirs to show (`engine.alert = {}`); where a setter exists, they use it.
#pragma once

#include "audio/AudioCapture.h"
#include "audio/AudioPlugins.h"
#include "base/DisplayLayer.h"
#include "base/Files.h"
#include "base/MainThread.h"
#include "base/Published.h"
#include "base/SerialQueue.h"
#include "engine/Dialogs.h"
#include "live/Health.h"
#include "live/LiveRecovery.h"
#include "live/LiveSummary.h"
#include "live/StreamSession.h"
#include "model/AppSettings.h"
#include "model/EditorSelection.h"
#include "model/FrameRateGovernor.h"
#include "model/Tip.h"

#include <QRectF>

namespace vellmore {

class AlbumPlayer;
class AudioMaster;
class AudioMixer;
class BrowserSources;
class CameraCapture;
class CameraHotPlug;
class CaptionCorrector;
class CaptionTranslator;
class ChatHub;
class Compositor;
class GlobalHotkeys;
class KickAccount;
class LiveCaptions;
class Recorder;
class RemoteAPI;
class RenderLoop;
class ReplayBuffer;
class ScreenCaptures;
class SpeechModelDownload;
class StingerPlayer;
class SyncCalibrator;
class TwitchAccount;
class UpdateChecker;
class UsagePing;
class VideoPlayers;
class VirtualMic;
class VirtualCamera;
class VoiceChatMute;
class YouTubeAccount;
namespace AppNames {
class Watch;
}
namespace MediaFiles {
class InUse;
}
namespace desktop {
class AwakeActivity;
class MainLoopWatch;
class SystemMonitor;
} // namespace desktop

class StudioEngine {
public:
    // Loads the settings and starts the studio. Every wait of the engine goes through `scheduler`.
    explicit StudioEngine(Scheduler& scheduler = Scheduler::main());
    ~StudioEngine();

    // Stops every output and capture and saves the settings. `finished` is called once the recordings are whole, and a
    // save that failed has been told.
    void shutdown(std::function<void()> finished);

    Scheduler& scheduler;
    // Set by the main window, and never null while a view can call the engine.
    Dialogs* dialogs = nullptr;

    // ---- Settings ----

    // Hold no reference into the record across a write.
    const AppSettings& settings() const { return m_settings(); }
    // Every write applies its differences to the components at once, and is saved shortly after.
    void setSettings(AppSettings record);
    void updateSettings(const std::function<void(AppSettings&)>& edit);
    void replaceSettings(AppSettings record);
    void restoreSettings(const QString& path);

    // ---- Messages and sheets ----

    struct BannerAction {
        QString title;
        std::function<void()> run;
    };

    Published<std::optional<QString>> banner;
    Published<std::optional<BannerAction>> bannerAction;
    Published<std::optional<QString>> alert;
    Published<bool> showOnboarding;
    Published<bool> showProblemReport;
    Published<bool> crashedLastTime;
    QString problemReportDraft; // a first sentence put there by a crash offer

    // The tip to show now: none before the assistant is done, during a live, or while a sheet covers the window.
    std::optional<Tip> currentTip() const;
    // Records the tip as seen, or all of them; the next unseen one becomes current.
    void dismissTip(Tip tip, bool all = false);

    void showBanner(const QString& text, bool sound = false, std::optional<BannerAction> action = {}, double seconds = 8);
    // Without sound or delay. Nothing hides the banner, and its button with it.
    void setBanner(std::optional<QString> text);

    void perform(StudioAction action);

    // ---- Choosing a scene ----

    Published<Uuid> editingSceneID;
    Published<std::optional<std::vector<StudioScene>>> draftScenes; // the working copies, during a drag
    Published<std::optional<EditorSelection>> selection;
    std::map<QString, QRectF> selectionZones;

    const StudioScene& liveScene() const;
    const StudioScene& editingScene() const;
    void selectScene(Uuid id);
    void transitionToEditedScene();
    void setStudioMode(bool on);
    void toggleSelection(EditorSelection item);
    void setCamera2(std::optional<QString> id);
    void setCamera3(std::optional<QString> id);
    // Restore what the live scene's tab remembers.
    void applyTabAudio();
    void applyTabCameras();
    void syncMedia();

    // ---- Editing scenes ----

    // None of these asks for confirmation. Identifiers and items come by value, as they often point into the settings.

    std::vector<StudioScene> scenesIn(const QString& tabID) const;
    SceneTab tabOf(const StudioScene& scene) const;
    bool isGameScene(const StudioScene& scene) const;
    // These three give the new tab's identifier.
    QString addTab(SceneTab::Kind kind);
    QString addEditingTab();
    QString addAlbumTab();
    void renameTab(const QString& tabID, const QString& name);
    bool canDeleteTab(const QString& tabID) const;
    // Why the tab cannot be deleted now, when there is another tab to tell it from.
    std::optional<QString> whyTabStays(const QString& tabID) const;
    void deleteTab(QString tabID);

    // An image or video scene first asks for its file.
    void addScene(StudioScene::Template kind, QString tabID, bool select = true);
    void addScene(const StudioScene& savedTemplate, const QString& tabID);
    void duplicateScene(Uuid id);
    void renameScene(Uuid id, const QString& name);
    void deleteScene(Uuid id);
    void moveScene(Uuid id, int offset);
    void moveScene(Uuid id, Uuid onto);
    void saveSceneTemplate(Uuid sceneID, const QString& name);
    void deleteSceneTemplate(Uuid id);

    bool hasScenePreset() const;
    void saveScenePreset();
    void restoreScenePreset();

    // Between these two, edits go to the drafts and straight to the picture; the settings are written once, at the end.
    void beginDrag();
    void endDrag();
    // The edited scene on the previewed canvas: what all the operations below change.
    const SceneFormat& editedFormat() const;
    void editFormat(const std::function<void(SceneFormat&)>& edit);
    void selectLayout(SceneLayout layout);
    void selectGameLayout(GameLayout layout);
    void swapSplit();
    void resetFraming();
    void setScreenSource(const ScreenSource& source);

    void importMedia(bool cover);
    void removeOverlay(Uuid id);
    void moveOverlay(Uuid id, bool toFront);
    void addText();
    void addAnimatedTitle();
    void removeText(Uuid id);
    void addBrowser(const QString& url);
    void removeBrowser(Uuid id);
    void addNestedScene(Uuid sceneID);
    void removeNestedScene(Uuid id);
    void addMatch();
    void changeScore(bool home, int step);
    void addDrawing();
    void clearDrawing();
    void addCaptions();

    // ---- Transitions, colour tables and scene packs ----

    Published<double> stingerDuration;

    void applyTransition();
    void chooseStinger();

    // Of the camera that films the user's face.
    std::optional<LUTEntry> faceLUT() const;
    double faceLUTStrength() const;
    void setFaceLUTStrength(double strength);
    // No entry clears the table; no slot means the face camera.
    void applyLUT(const std::optional<LUTEntry>& entry, std::optional<int> slot = {});
    void importLUT(int slot);
    void removeLUT(LUTEntry entry);

    // Both ask for the file, work in the background and report a failure through `alert`.
    void exportScenePack();
    void importScenePack();

    // ---- The picture ----

    // What the render and sound threads need to know. They copy `state` under the lock, and work on their copy.
    struct Shared {
        struct State {
            CanvasFormat previewFormat = CanvasFormat::horizontal;
            std::shared_ptr<const SceneFormat> previewScene; // what studio mode prepares; null when that is the program
            std::vector<std::shared_ptr<StreamSession>> sessions;
            std::vector<CanvasFormat> recordFormats;
            double recordScale = 1;
            bool recordClean = false;
            std::optional<CanvasFormat> replayFormat;
            std::optional<CanvasFormat> replayOtherFormat;
            std::optional<CanvasFormat> virtualCamera;
            bool fullscreen = false;
            int fps = 30;
            HostTime offsetHostTicks = 0;
            bool muted = false;
            bool cameraHidden = false;
        };

        State snapshot() const;
        // `change` runs under the lock: it stores fields and calls nothing.
        void update(const std::function<void(State&)>& change);

    private:
        mutable std::mutex m_lock;
        State m_state;
    };

    DisplayLayer previewLayer;
    DisplayLayer programLayer;
    DisplayLayer fullscreenLayer;
    Published<bool> isFullscreen; // the full-screen window follows it
    Published<bool> audioMuted;
    Published<bool> cameraHidden;

    void applyShared();
    void setAudioMuted(bool muted);
    void setCameraHidden(bool hidden);
    void toggleFullscreen();
    // The chosen rate, unless the machine has forced a lower one for now.
    int outputFPS() const;
    void restoreChosenFrameRate();

    // ---- The tick, and health ----

    using HealthItem = vellmore::HealthItem;

    Published<QDateTime> now;
    Published<std::vector<HealthItem>> health;
    bool meterUpdatesPaused = false;

    HealthItem::Level healthLevel() const;
    int memoryPressure() const { return m_memoryPressure; }
    std::optional<std::int64_t> freeDiskSpace() const;
    static int appMemoryMB();
    static int machineMemoryGB();

    // ---- Video sources ----

    Published<std::optional<QString>> cameraError, camera2Error, camera3Error;
    Published<std::map<ScreenSource, QString>> screenStatuses;
    Published<std::map<ScreenSource, double>> screenAspects;
    Published<std::optional<int>> syncCalibrationLeft;

    void assignStartingCameras();
    // The camera that films the user, in every tab: the main picture, or in a game tab the inset.
    void setFilmingCamera(std::optional<QString> id);
    void putCaptureCardFirst();
    void updateAutoFraming();
    bool gameSourceMissing() const;

    // The slot that films the user in the edited format; the members below it concern that camera's look.
    int faceCameraSlot() const;
    bool isCutoutOn() const;
    void toggleCutout();
    double faceSmoothing() const { return faceLook().smoothing; }
    void setFaceSmoothing(double amount);

    void syncScreens(bool restart);
    double screenAspect(const ScreenSource& source) const; // height over width
    std::optional<QString> screenStatus() const; // of the edited format's screen

    void startSyncCalibration();

    // ---- Sound ----

    Published<QString> audioStatus = "…", micStatus = "Aucun micro", guestStatus, discordStatus, crowdStatus;
    Published<bool> audioOK, micOK, audioNeedsPermission, sourceMicDenied, micDenied;
    Published<std::vector<AudioDeviceInfo>> soundAppSources;
    bool microphoneDenied() const { return sourceMicDenied() || micDenied(); }
    static QString describe(const AudioCapture::State& state);
    void refreshSoundAppSources();

    // Meters, in dB.
    Published<std::pair<float, float>> levels = std::pair(-90.f, -90.f);
    Published<float> micLevel = -90.f, albumLevel = -90.f, guestLevel = -90.f, discordLevel = -90.f, crowdLevel = -90.f;
    Published<float> limiting;
    Published<std::optional<double>> loudness;
    static std::optional<double> averageLUFS(const std::vector<double>& values, int minimumCount);

    struct AutoLevelState {
        enum class Kind { idle, measuring, done };

        Kind kind = Kind::idle;
        int secondsLeft = 0; // while measuring
        QString message = {}; // when done

        bool operator==(const AutoLevelState&) const = default;
    };
    Published<AutoLevelState> autoLevel;
    void startAutoLevel();
    void dismissAutoLevel();

    Published<bool> logicMuted, micMuted, micEverywhereMuted, monitorMain, monitorMic;
    void setLogicMuted(bool muted);
    void setMicMuted(bool muted);
    void setMonitorMain(bool on);
    void setMonitorMic(bool on);
    void toggleMicEverywhere();
    void configureMixer();
    void configureMonitoring();
    void applyEffects();
    void applyMusicVolume();

    // The music player, for the views to show. They drive it only through the three calls below; the settings do the rest.
    const AlbumPlayer& music() const { return *album; }
    // Without a track, the music goes on where it stood.
    void playMusic(std::optional<int> track = std::nullopt);
    void pauseMusic();
    // To the next track, or with -1 to the one before.
    void skipMusic(int step);

    static const QStringList callApps;
    static const QStringList crowdApps;
    QString guestAppName() const;
    QString crowdAppName() const;
    void addGuest(const QString& app);
    void removeGuest();

    static const QString discordBundleID;
    bool discordMicMuted() const; // these three are published
    std::optional<QString> discordMicProblem() const;
    bool discordNeedsAccessibility() const;
    void setDiscordVoice(bool on);
    void toggleDiscordMic();
    void openAccessibilitySettings();

    // Track 1 is the main source; any other number is the microphone.
    std::vector<PluginRef> plugins(int track) const;
    void setPlugins(std::vector<PluginRef> chain, int track);
    void loadPlugins(int track);
    void addPlugin(const PluginHost::Available& unit, int track);
    void setPluginOn(PluginRef ref, int track, bool on);
    void movePlugin(PluginRef ref, int track, int offset);
    void removePlugin(PluginRef ref, int track);
    std::optional<QString> activeRecipe(int track) const;
    void addRecipe(const PluginRecipe& recipe, int track);
    void applyPluginPreset(const PluginPreset& preset, int track);
    void savePluginPreset(const QString& name, int track);
    void deletePluginPreset(Uuid id);
    // The units that can be added, read from the disk away from the main thread; none before the first reading ends.
    const std::optional<std::vector<PluginHost::Available>>& installedPlugins() const;
    // Reads them again, for a list that opens.
    void refreshInstalledPlugins();

    // What an open plug-in window shows.
    struct OpenPlugin {
        Uuid id;
        int track = 1;
        QString title;
        std::shared_ptr<Plugin> unit;
        int requests = 0; // goes up when the window should come to the front

        bool operator==(const OpenPlugin&) const = default;
    };
    Published<std::vector<OpenPlugin>> openPlugins;
    void openPlugin(PluginRef ref, int track);
    // Stores the plug-in's settings in its chain.
    void closePlugin(Uuid id);

    // ---- Going live ----

    Published<bool> isLive;
    Published<std::optional<QDateTime>> liveStartedAt;
    Published<bool> showGoLiveConfirm;
    Published<std::set<Platform>> platformsWithKey;
    // The keyring is still being read: that a platform is not in `platformsWithKey` says nothing yet.
    Published<bool> keysPending;
    Published<std::map<Platform, StreamSession::State>> destinationStates; // outlasts the live
    Published<std::map<Platform, StreamSession::Stats>> destinationStats;

    // The live button: stops the live, or says what is missing, or opens the go-live sheet. While the keyring is read,
    // it does so once the read has ended.
    void requestLive();
    // The same without the sheet. Gives what kept the live from starting, for the caller to show; while the keyring is
    // read, the live starts once the read has ended, and a refusal goes to a banner.
    std::optional<QString> toggleLiveRemotely();
    QStringList goLiveWarnings() const;
    // Checks nothing, but waits for the keyring while it is read.
    void goLive();
    void stopLive();
    void refreshStats();

    void refreshKeys();
    // Raises the alert when the keyring does not take it.
    void storeStreamKey(const QString& key, Platform platform);
    // What the accounts deliver after signing in. Only a sign-in that the user has just made switches Twitch on.
    void applyTwitchKey(const QString& key, bool switchOn = true);
    void applyYouTubeKey(const QString& key, const QString& server);

    // ---- Recording and replay ----

    Published<bool> isRecording;
    Published<std::optional<QDateTime>> recordStartedAt;
    Published<bool> isReplayOn;

    void toggleRecording();
    void startRecording();
    // `completion` runs once the files of this recording, and of every earlier one, are whole.
    void stopRecording(std::function<void()> completion = {});
    // `what` names the output, for the banner.
    void warnIfSourcesBelow(OutputResolution resolution, const QString& what);
    void setReplay(bool on);
    // While the replay is off, these two only turn it on.
    void saveReplay();
    void saveTikTokClip();
    void openRecordingsFolder();

    // ---- Virtual camera and microphone ----

    Published<bool> isVirtualCameraOn;

    // Both confirm first, and refuse during a live or a recording.
    void installVirtualMic();
    void uninstallVirtualDevices();
    // The microphone's share of turning the virtual camera on or off. Starting also begins the check, every ten
    // seconds, that the program the camera is meant for listens to the microphone as well.
    void startVirtualMicrophone();
    void stopVirtualMicrophone();

    // A camera that cannot start says why through `alert`. The first time, it comes on once its program has started.
    void setVirtualCamera(bool on);
    // Stores the format, and turns the camera on in it when it is off.
    void setVirtualCamera(CanvasFormat format);

    // ---- Accounts, chat and alerts ----

    // The accounts and the merged chat, for the views to show. They drive them only through the calls below.
    const TwitchAccount& twitch() const { return *m_twitch; }
    const KickAccount& kick() const { return *m_kick; }
    const YouTubeAccount& youtube() const { return *m_youtube; }
    const ChatHub& chat() const { return *m_chat; }
    // What became of the last title and category sent to each platform.
    Published<std::map<Platform, QString>> channelStatus;
    // The report of the last live, while its sheet is open.
    Published<std::optional<LiveSummary>> liveSummary;

    void applyChannelInfo();

    // Of Twitch, Kick or YouTube. A Kick sign-in that waits for the browser is given up by signing out.
    void signIn(Platform platform);
    void cancelSignIn(Platform platform);
    void signOut(Platform platform);
    // The Twitch login of the chat goes with the account.
    void signOutTwitch();
    // Of Kick or YouTube, whose sign-in needs the client secret. It goes to the keyring and is never shown back.
    bool hasClientSecret(Platform platform) const;
    Failure setClientSecret(Platform platform, const QString& secret);

    // The Twitch channel's title and category, which go out only with saveTwitchChannel().
    void loadTwitchChannel();
    void setTwitchTitle(const QString& title);
    // One of the search's results.
    void setTwitchCategory(const QString& id, const QString& name);
    // The answer arrives in `twitch().categoryResults`, unless a newer search has begun.
    void searchTwitchCategories(const QString& query);
    void saveTwitchChannel();

    // A reply in the chat of Twitch, Kick or YouTube, which shows in the list once it has gone out. `sent` says why when it
    // could not; it is called at once for Twitch, and when the platform answers for the others.
    void sendChat(Platform platform, const QString& text, std::function<void(const Failure&)> sent);
    void showAlert(const TwitchAlert& event);
    void testAlert();

    // ---- Captions ----

    Published<QString> captionText1, captionText2;
    // A fraction, while the speech model is being downloaded.
    Published<std::optional<double>> speechModelProgress;

    // Starts or stops the recognisers from the settings. A language without a model first asks to download one.
    void applyCaptions();
    void setCaptionText(const QString& text, int track);
    // Why the captions are not translated, when they are meant to be.
    std::optional<QString> translationProblem() const;

    // ---- Remote control, hot keys and floating windows ----

    // The floating windows follow these.
    Published<bool> showsFloatingMute, showsFloatingMusic, showsFloatingRemote;

    std::optional<HotkeyCombo> hotkey(StudioAction action) const;
    // While a new combination is being typed, none of the hot keys acts.
    void pauseHotkeys(bool paused);
    // Where the stream deck and the phone reach the studio, which follow the token; and why either cannot now.
    QString remoteAddress() const;
    std::optional<QString> phoneAddress() const;
    Failure remoteProblem() const;
    Failure phoneProblem() const;
    void checkForUpdates();
    void updateFloatingMute();
    void updateFloatingMusic();
    void updateFloatingRemote();

private:
    // ---- Components ----

    // Made by createComponents(), each by its topic. Views reach them only through the calls above.
    const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::shared_ptr<Compositor> compositor;
    std::shared_ptr<StingerPlayer> stinger;
    std::shared_ptr<desktop::SystemMonitor> systemMonitor;
    std::shared_ptr<CameraCapture> camera, camera2, camera3;
    std::shared_ptr<ScreenCaptures> screens;
    std::shared_ptr<VideoPlayers> videos;
    std::shared_ptr<BrowserSources> browsers;
    std::shared_ptr<SyncCalibrator> syncCalibrator;
    std::shared_ptr<AudioCapture> audio, mic, guestAudio, discordAudio, crowdAudio;
    std::shared_ptr<AudioMixer> mixer;
    std::shared_ptr<AudioMaster> master;
    std::shared_ptr<AlbumPlayer> album;
    std::shared_ptr<PluginHost> pluginHost;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<ReplayBuffer> replay, replayOther;
    std::shared_ptr<VirtualCamera> virtualCamera;
    std::shared_ptr<VirtualMic> virtualMic;
    std::shared_ptr<LiveCaptions> captions1, captions2;
    std::shared_ptr<GlobalHotkeys> m_hotkeys;
    std::shared_ptr<RemoteAPI> m_remote;
    std::shared_ptr<UpdateChecker> m_updates;

    // The picture's own path, which reads the sources and the compositor on the render thread.
    friend class ProgramOutput;
    // What the tests may look at inside.
    friend struct EngineInternals;

    // ---- Start-up and shutdown ----

    void createComponents();
    void setUpCompositor();
    void deferredStartUp();
    void tellOfSettingsSetAside();
    void discardMediaOf(const std::vector<AppSettings>& copiesGone);
    // Call after each change of isLive, isRecording or isVirtualCameraOn.
    void stayAwake();
    void stopPictureAndSound();

    Lifetime m_lifetime;
    std::shared_ptr<desktop::AwakeActivity> m_awakeActivity;
    std::optional<QString> m_settingsSetAside; // until the user is told

    // ---- Settings ----

    void settingsChanged(const AppSettings& previous);
    // Raises the alert while a live or a recording runs.
    bool refusesRestoring();
    void applySceneChanges(const AppSettings& previous);
    void applyPictureChanges(const AppSettings& previous);
    void applyMixChanges(const AppSettings& previous);
    void applySourceChanges(const AppSettings& previous);
    void switchMainSource(const AppSettings& previous);
    void scheduleSave();
    void tellOfSave(const Failure& failure);

    Published<AppSettings> m_settings;
    std::optional<QString> m_micBeforeVoiceSource;
    Timer m_saveWork;
    bool m_saveFailureTold = false;
    SerialQueue m_saveQueue{"korvi.settings"};
    Timer m_bannerWork;

    // ---- Choosing a scene ----

    void editScene(Uuid id);
    void putOnAir(Uuid id);
    std::optional<SceneTab> liveTab() const;
    void updateLiveTab(const std::function<void(SceneTab&)>& edit);
    void rememberTabAudio();
    void rememberTabOffset(double previous);
    void rememberTabCameras();
    void chooseGameCameras();

    // ---- Editing scenes ----

    double screenAspectOf(const ScreenSource& source) const;
    void applyLayout(SceneLayout layout, SceneFormat& content) const;
    void addMedia(const QStringList& paths, Uuid sceneID, CanvasFormat format, bool cover);
    // Those that nothing names any more go to the trash; the file queue decides, at the moment each would go.
    void discardMedia(std::set<QString> files);
    // At start, and at each write whose scenes or templates differ from `previous`, before anything else sees them.
    void tellMediaInUse(const AppSettings* previous = nullptr);
    void writeScenePack(const QString& path);
    void readScenePack(const QString& path);
    // Raises the alert when it refuses.
    bool mayImportScenes();

    std::vector<StudioScene> m_scenesBeforeDrafts; // what the drafts were copied from
    std::shared_ptr<MediaFiles::InUse> m_mediaInUse; // what the settings and the drafts name, for the file queue
    SerialQueue m_fileQueue{"korvi.files"}; // copies the user's media and packs

    // ---- The picture ----

    void startRenderLoop();
    void startCamera(int slot);
    void adaptFrameRate(double renderRate, const RenderStatistics& render);
    void applySessionFrameRate(int previous);

    std::shared_ptr<RenderLoop> m_renderLoop;
    std::unique_ptr<desktop::MainLoopWatch> m_mainLoopWatch;
    FrameRateGovernor m_fpsGovernor;

    // ---- The tick, and health ----

    // The interface's heartbeat: meters and clocks move at this rate, and every slower check counts its ticks.
    static constexpr int ticksPerSecond = 15;

    void tick();
    void logTimings(const RenderStatistics& render);
    void watchMachine();
    void checkBattery(int percent);
    void stopRecordingToSaveIt();
    void memoryPressureChanged(int level);
    void measureScreens();
    void logVideoDiagnostics();
    void updateHealth(double seconds, const RenderStatistics& render, const std::array<double, 3>& cameraFPS);

    Timer m_uiTimer;
    std::int64_t m_tickCount = 0;
    bool m_batteryWarned = false;
    int m_memoryPressure = 0;
    int m_memoryHintLevel = 0;
    double m_lastDiagLog = 0;
    double m_lastCPUTime = 0;
    std::map<Platform, int> m_lastDropped;

    // ---- Video sources ----

    // Makes the components of this topic with their handlers, and starts none.
    void createVideoSources();
    // From now on, a camera plugged in during a game scene puts the capture card first.
    void watchCameras();
    void stopVideoSources();
    const CameraLook& faceLook() const;
    void updateFaceLook(const std::function<void(CameraLook&)>& edit);
    void countDownSyncCalibration(int secondsLeft);
    void finishSyncCalibration();

    std::shared_ptr<CameraHotPlug> m_cameraHotPlug;
    Published<int> m_cameraChanges;
    Timer m_syncCountdown;

    // ---- Sound ----

    void wireSound();
    void startSound();
    void stopSound();
    void updateMicCapture();
    void updateGuestCapture();
    void updateDiscordCapture();
    void updateCrowdCapture();
    void mainStateChanged(const AudioCapture::State& state);
    void micStateChanged(const AudioCapture::State& state);
    void watchSoundApps();
    void startDiscordWarmup();
    // Once per tick, before the tick is counted.
    void tickSound();
    void updateMeters();
    void updateLoudness();
    void updateAutoLevel();
    void duckMusicWhileTalking();
    void storePluginState(Uuid id, int track);
    void chainLoaded(int track, const PluginHost::Chain& chain, const QStringList& failed);

    std::shared_ptr<VoiceChatMute> m_discordMute;
    bool m_mutedDiscordForMic = false;
    Timer m_discordWarmTimer;
    std::shared_ptr<AppNames::Watch> m_appWatch;
    std::vector<double> m_loudnessHistory; // the last minute of readings with sound in them
    std::vector<double> m_autoLevelSamples;
    double m_autoLevelEnd = 0;
    std::map<Uuid, Timer> m_pluginsToOpen; // just added; an inactive timer means as soon as it is loaded

    // ---- Going live ----

    // At start-up: reads the stream keys, and reads them again once a locked keyring opens.
    void watchKeys();
    void keysSettled();
    // At start-up, once the compositor is set up.
    void resumeInterruptedLive();
    std::optional<QString> liveConfigurationProblem();
    // Runs `then` once the keyring has been read, or has had its patience; at once when it has.
    void whenKeysKnown(std::function<void()> then);
    void warnIfInstagramKeyReused();
    void startSessions();
    void sessionChanged(Platform platform, const StreamSession::State& state);
    void sessionClosed(const StreamSession* session);
    void endLiveForQuit(std::function<void()> closed);

    Lifetime m_sessionReports;
    std::vector<std::shared_ptr<StreamSession>> m_closingSessions;
    std::function<void()> m_onSessionsClosed;
    std::optional<LiveRecovery::Marker> m_resumedMarker;
    Timer m_resumeBanner, m_resume;
    std::vector<std::function<void()>> m_waitingForKeys;

    // ---- Recording and replay ----

    void createOutputs();
    // At shutdown: ends the live, the replay and the recording. `finished` runs once the streams are closed and the files whole.
    void stopOutputs(std::function<void()> finished);
    void recordingFailed(const QString& reason, bool stillRunning);
    void exportClip(const QString& source, const QString& clip);

    int m_recordingNumber = 0;
    std::stop_source m_clipStop;
    SerialQueue m_clipQueue{"korvi.clip"};
    bool m_recordingStartedByLive = false;

    // ---- Virtual camera and microphone ----

    void checkVirtualMicIsHeard();
    // With `mayAwaitProgram`, a camera program that has just been started is given its few seconds to answer.
    void switchVirtualCameraOn(bool mayAwaitProgram);
    void cameraProgramAnswered(const std::optional<QString>& text);
    // Refuses with `refusal` during a live or a recording; otherwise asks, and acts on the first button.
    void confirmOutsideLive(const QString& refusal, const Dialogs::Question& question, std::function<void()> action);

    Timer m_micCheckTimer;
    bool m_micCheckWarned = false; // once per start of the microphone
    Timer m_micInstalled;
    bool m_cameraAwaitsProgram = false;

    // ---- Accounts, chat and alerts ----

    void createAccounts();
    void startAccounts();
    void configureAccounts();
    void applyAccountChanges(const AppSettings& previous);
    void applyTwitchUser(const QString& login);
    void updateChatOverlay();
    void openLiveSummary();
    void closeLiveSummary();

    std::shared_ptr<TwitchAccount> m_twitch;
    std::shared_ptr<KickAccount> m_kick;
    std::shared_ptr<YouTubeAccount> m_youtube;
    std::shared_ptr<ChatHub> m_chat;
    std::optional<LiveSummary> m_currentSummary;
    QPropertyNotifier m_chatSubscription;
    Lifetime m_channelUpdates;

    // ---- Captions ----

    void createCaptions();
    void stopCaptions();
    // Call after each change of audioMuted, logicMuted or micMuted.
    void applyCaptionMutes();
    void offerSpeechModel();
    void downloadSpeechModel(const QString& name);
    void turnCaptionsOff(const QString& advice);
    void captionSentence(const QString& sentence, int track);

    std::shared_ptr<CaptionTranslator> m_translator;
    std::shared_ptr<CaptionCorrector> m_corrector;
    std::shared_ptr<SpeechModelDownload> m_modelDownload;
    bool m_isOfferingModel = false;

    // ---- Remote control, hot keys and floating windows ----

    // Makes the components above, which do nothing before startRemoteServices().
    void createRemoteServices();
    // The deferred start-up's share: hot keys, listeners, unclean-exit flag, updates, usage ping, floating windows.
    void startRemoteServices();
    void applyRemoteChanges(const AppSettings& previous);
    void updateRemote();
    void offerUpdate(const QString& question, bool wasAskedFor, std::function<void()> install);

    std::shared_ptr<UsagePing> m_usagePing;
};

} // namespace vellmore
