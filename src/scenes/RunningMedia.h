// Videos and web pages cost decoding and rendering for as long as they run, so only those that can be seen do. Pure.
#pragma once

#include "model/AppSettings.h"

namespace vellmore {

struct RunningMedia {
    std::set<QString> videos;
    std::vector<std::pair<BrowserItem, QSize>> pages; // with their size in pixels
};

// What these scenes show in either format, the scenes nested in them included.
RunningMedia runningMedia(const std::vector<StudioScene>& shown, const AppSettings& settings);

} // namespace vellmore
