#include "ui/kit/Theme.h"

#include "model/Destination.h"

#include <algorithm>

namespace vellmore::ui {

Color Theme::color(Platform platform)
{
    switch (platform) {
    case Platform::twitch: return Color::rgb(0.569, 0.275, 1.0);
    case Platform::youtube: return Color::rgb(1.0, 0.0, 0.2);
    case Platform::kick: return Color::rgb(0.325, 0.988, 0.094);
    case Platform::tiktok: return Color::rgb(0.996, 0.173, 0.333);
    case Platform::instagram: return Color::rgb(0.882, 0.188, 0.424);
    case Platform::custom: break;
    }
    return Color::rgb(0.6, 0.6, 0.62);
}

QString formatElapsed(const std::optional<QDateTime>& since, const QDateTime& now)
{
    const long long seconds = since ? std::max<long long>(since->msecsTo(now) / 1000, 0) : 0;
    if (seconds >= 3600)
        return QString::asprintf("%lld:%02lld:%02lld", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    return QString::asprintf("%02lld:%02lld", seconds / 60, seconds % 60);
}

} // namespace vellmore::ui
