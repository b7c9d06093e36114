// The controls of the live captions. They all edit the one caption record of the settings. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

/// The small button of a voice track (1 or 2), which opens a panel with everything about its captions.
View TrackCaptionButton(StudioEngine& engine, int track);
/// The elements panel's page while the captions are selected.
View CaptionInspector(StudioEngine& engine);
/// What happens to a finished sentence: translation, correction and the user's own words. Both views above hold one.
View CaptionCorrectionSettings(StudioEngine& engine);

} // namespace vellmore::ui
