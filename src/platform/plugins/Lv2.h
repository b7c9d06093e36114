// The LV2 effects installed on this computer. Any thread.
#pragma once

#include "platform/plugins/Plugin.h"

namespace vellmore::lv2 {

struct Description {
    QString uri;
    QString name;
    QString author;
};

/// Scans afresh for the effects that fit a stereo track and need nothing that we lack; later loads use this scan.
/// It reads every bundle, so it takes long where many are installed: never on the main thread.
std::vector<Description> installedEffects();

/// Null when the plug-in is missing, does not fit or fails to start.
std::shared_ptr<Plugin> load(const QString& uri);

} // namespace vellmore::lv2
