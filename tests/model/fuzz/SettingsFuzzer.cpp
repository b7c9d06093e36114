// Any bytes give either nothing, or a usable record that survives being saved and read again.
#include "model/SettingsJson.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size)
{
    using namespace vellmore;
    const auto decoded = decodeSettings(QByteArray(data, static_cast<qsizetype>(size)));
    if (!decoded)
        return 0;
    const AppSettings& settings = decoded->settings;
    const bool usable = !settings.scenes.empty() && !settings.sceneTabs.empty() && settings.fps > 0
        && settings.destinations.size() == allCases<Platform>().size();
    const auto again = decodeSettings(encodeSettings(settings).value());
    if (!usable || again->lossy || again->settings != settings)
        std::abort();
    return 0;
}
