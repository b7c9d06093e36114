#include "audio/Levels.h"

#include "base/Text.h"

#include <algorithm>
#include <cmath>

namespace vellmore {
namespace {

constexpr double loudestGainDB = 60; // against absurd values in a settings file
constexpr float meterFallDB = 2.5f;
constexpr double pauseBelowLU = 20;
constexpr double targetLUFS = -16;
constexpr double closeEnoughLU = 1;
constexpr int fewestReadings = 4;
constexpr double trackGainLimitDB = 24;

} // namespace

float gainOf(double decibels)
{
    return std::isnan(decibels) ? 0 : float(std::pow(10, std::min(decibels, loudestGainDB) / 20));
}

float meterValue(float peak, float previousDB)
{
    const float level = peak > 0 ? 20 * std::log10(peak) : meterFloorDB;
    return std::max({level, meterFloorDB, previousDB - meterFallDB});
}

std::optional<double> averageLUFS(std::span<const double> values, int minimumCount)
{
    if (values.empty() || std::ssize(values) < minimumCount)
        return std::nullopt;
    const double loudest = std::ranges::max(values);
    double energy = 0;
    int count = 0;
    for (const double value : values) {
        if (loudest - value < pauseBelowLU) {
            energy += std::pow(10, value / 10);
            ++count;
        }
    }
    return 10 * std::log10(energy / count);
}

AutoLevelResult autoLevelResult(std::span<const double> loudness, std::span<const double> gainsDB)
{
    const std::optional<double> measured = averageLUFS(loudness, fewestReadings);
    if (!measured)
        return {0, L("Pas assez de son : joue ou chante pendant la mesure, puis réessaie.")};
    const long before = std::lround(*measured);
    if (std::abs(targetLUFS - *measured) < closeEnoughLU)
        return {0, L("Le volume est déjà bon (%d LUFS).", before)};

    const double wanted = std::round(targetLUFS - *measured);
    double change = wanted;
    for (const double gain : gainsDB) {
        change = std::clamp(
            change, std::min(0.0, std::ceil(-trackGainLimitDB - gain)), std::max(0.0, std::floor(trackGainLimitDB - gain)));
    }
    QStringList sentences;
    if (change != 0) {
        sentences << L(
            change > 0 ? "Volume monté de %d dB (il était à %d LUFS)." : "Volume baissé de %d dB (il était à %d LUFS).",
            std::lround(std::abs(change)), before);
    }
    if (change != wanted) {
        sentences << L(wanted > 0 ? "Le curseur est au maximum : monte aussi le son à la source, puis réessaie."
                                  : "Le curseur est au minimum : baisse aussi le son à la source, puis réessaie.");
    }
    return {change, sentences.join(' ')};
}

} // namespace vellmore
