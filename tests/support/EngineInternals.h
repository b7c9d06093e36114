// What a test may look at inside the engine: the components, which views reach only through the engine's own calls.
#pragma once

#include "engine/StudioEngine.h"

namespace vellmore {

struct EngineInternals {
    static StudioEngine::Shared::State snapshot(const StudioEngine& engine) { return engine.shared->snapshot(); }
    static Compositor& compositor(StudioEngine& engine) { return *engine.compositor; }
    // Slots count from 0, as the settings' cameras do.
    static CameraCapture& camera(StudioEngine& engine, int slot)
    {
        return *std::array{engine.camera, engine.camera2, engine.camera3}.at(slot);
    }
    static ScreenCaptures& screens(StudioEngine& engine) { return *engine.screens; }
    static SyncCalibrator& syncCalibrator(StudioEngine& engine) { return *engine.syncCalibrator; }
    // May be replaced, before the first tick reads it.
    static std::shared_ptr<desktop::SystemMonitor>& systemMonitor(StudioEngine& engine) { return engine.systemMonitor; }
    static AudioMaster& master(StudioEngine& engine) { return *engine.master; }
    static PluginHost& pluginHost(StudioEngine& engine) { return *engine.pluginHost; }
    static Recorder& recorder(StudioEngine& engine) { return *engine.recorder; }
    static VirtualMic& virtualMic(StudioEngine& engine) { return *engine.virtualMic; }
    // Tracks count from 1.
    static LiveCaptions& captions(StudioEngine& engine, int track) { return *(track == 1 ? engine.captions1 : engine.captions2); }
    static GlobalHotkeys& hotkeys(StudioEngine& engine) { return *engine.m_hotkeys; }
    static TwitchAccount& twitch(StudioEngine& engine) { return *engine.m_twitch; }
    static KickAccount& kick(StudioEngine& engine) { return *engine.m_kick; }
    static YouTubeAccount& youtube(StudioEngine& engine) { return *engine.m_youtube; }
    static ChatHub& chat(StudioEngine& engine) { return *engine.m_chat; }
    // Where the user's media are copied and deleted.
    static SerialQueue& fileQueue(StudioEngine& engine) { return engine.m_fileQueue; }
};

} // namespace vellmore
