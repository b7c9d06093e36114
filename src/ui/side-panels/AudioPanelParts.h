// What the audio panel is made of. Track 1 is the main source, and track 2 the microphone. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
enum class VoicePreset;
} // namespace vellmore

namespace vellmore::ui {

/// The automatic level's button, the limiter's badge and the loudness that the audience gets.
View OutputMeter(StudioEngine& engine);
View DuckingMenu(StudioEngine& engine);
/// `isLogic`: the track carries the music program's sound, so its effects touch the music too.
View TrackEffects(StudioEngine& engine, int track, Binding<VoicePreset> voice, Binding<double> denoise, Value<bool> isLogic);
View PluginsPanel(StudioEngine& engine, int track, Value<bool> isLogic);
View DiscordStrip(StudioEngine& engine, Color blurple);

} // namespace vellmore::ui
