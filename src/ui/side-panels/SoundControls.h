// The small pieces that the sound panels share. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore::ui {

/// The range of the gain of other people's voices, in dB.
inline constexpr double lowestVoiceGain = -30;
inline constexpr double highestVoiceGain = 12;

/// Empty at -60 dB and full at 0 dB.
View LevelBar(Value<double> levelDB);
/// "-4 dB", the fraction dropped.
View GainReadout(Value<double> gainDB);
/// A slider across the panel, followed by its value.
View GainRow(const Binding<double>& gainDB, double lowest, double highest, const char* help);
/// Shows the value as it is, and stores whole numbers.
Binding<double> wholeSteps(const Binding<double>& value);

/// One value while `on` holds, and another otherwise.
Value<Color> either(Value<bool> on, Color whenOn, Color whenOff);
Value<QString> either(Value<bool> on, const char* whenOn, const char* whenOff);

/// A symbol on a small tile, which is filled with `lit` while `on` holds.
View TileButton(Value<QString> symbol, Value<bool> on, Color lit, Action action);
/// The fill of a tile whose sound is cut.
inline constexpr Color mutedFill = Theme::live.opacity(0.22);
/// Cuts one source's sound in the live.
View SpeakerButton(const Binding<bool>& muted, const char* restoreHelp, const char* muteHelp);
/// A small square button of a list's row.
View RowButton(const char* symbol, const char* help, Action action);
/// A word and a chevron that open a menu.
View TextMenu(Value<QString> title, MenuBuilder build);
/// Brings a source into the live, or takes it out.
View SourceButton(Value<QString> symbol, Value<QString> title, Value<bool> on, Color lit, Color lettering, Action action);

} // namespace vellmore::ui
