// The sections that the settings window's tabs are made of. Each goes in a `Form`. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class StudioEngine;
struct AudioDeviceInfo;
struct CameraInfo;
} // namespace vellmore

namespace vellmore::ui {

class StreamKeyDrafts;

View DestinationsSection(StudioEngine& engine, const StreamKeyDrafts& keys);

View VideoSection(StudioEngine& engine, const std::vector<CameraInfo>& cameras);
View AudioSection(StudioEngine& engine, const std::vector<AudioDeviceInfo>& devices);

View ChatSection(StudioEngine& engine);

View FloatingRemoteSection(StudioEngine& engine);
View StreamDeckSection(StudioEngine& engine);
View ShortcutsSection(StudioEngine& engine);

View SettingsHistorySection(StudioEngine& engine);
View ScenePackSection(StudioEngine& engine);

} // namespace vellmore::ui
