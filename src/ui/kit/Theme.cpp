#include "ui/kit/Theme.h"

#include "model/PlatformColor.h"

#include <algorithm>

namespace vellmore::ui {

Color Theme::color(Platform platform)
{
    const auto [red, green, blue] = platformColor(platform);
    return Color::rgb(red, green, blue);
}

QString formatElapsed(const std::optional<QDateTime>& since, const QDateTime& now)
{
    const long long seconds = since ? std::max<long long>(since->msecsTo(now) / 1000, 0) : 0;
    if (seconds >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return QString::asprintf("%02lld:%02lld", seconds / 60, seconds % 60);
}

} // namespace vellmore::ui
