#include "live/StatsText.h"

#include "base/Text.h"

#include <QLocale>

namespace vellmore::statsText {
namespace {

// The list and the health rows each have their own words for a link that cannot keep up.
constexpr const char* congestedInList = " · connexion saturée";
constexpr const char* congestedInHealth = " · réseau saturé";

QString number(int value, Digits digits)
{
    return digits == Digits::grouped ? QLocale().toString(value) : QString::number(value);
}

} // namespace

QString liveLine(const StreamSession::Stats& stats)
{
    const char* pattern = stats.dropped < 2 ? "En direct · %@ kbps · %@ image perdue" : "En direct · %@ kbps · %@ images perdues";
    const QString line = L(pattern, number(stats.kbps, Digits::grouped), stats.dropped);
    return stats.congested ? line + L(congestedInList) : line;
}

QString healthValue(int kbps, int newlyDropped, bool congested)
{
    QString value = number(kbps, Digits::plain) + " kbps";
    if (newlyDropped > 0)
        value += " · " + L("%@ images perdues", newlyDropped);
    if (congested)
        value += L(congestedInHealth);
    return value;
}

QString logEntry(Platform platform, const StreamSession::Stats& stats)
{
    return formatText(
        "%@ %dkbps drop=%d%@", platformName(platform), stats.kbps, stats.dropped, stats.congested ? " CONGESTION" : "");
}

QString averageRate(int kbps, Digits digits)
{
    return number(kbps, digits) + " kbps " + L("en moyenne");
}

QString lostFrames(int frames)
{
    return QString::number(frames) + ' ' + L("images perdues");
}

} // namespace vellmore::statsText
