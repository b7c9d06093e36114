// Video modes to and from PipeWire's parameters. For this folder's .cpp files only; any thread.
#pragma once

#include "platform/devices/VideoStream.h"

#include <spa/param/video/format-utils.h>

namespace vellmore::pipewire {

// The modes that one format parameter covers, a range being sampled at the usual sizes and rates. None for a pixel encoding
// that cannot be converted.
std::vector<VideoMode> modesOf(const spa_pod& format);

const spa_pod* buildMode(spa_pod_builder& builder, const VideoMode& mode);
const spa_pod* buildAnyRawMode(spa_pod_builder& builder);
const spa_pod* buildAnyJpegMode(spa_pod_builder& builder);
const spa_pod* buildScreenMode(spa_pod_builder& builder, int fps);

} // namespace vellmore::pipewire
