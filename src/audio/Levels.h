// Decibels, meters and the arithmetic of the automatic level. Pure: any thread.
#pragma once

#include <QString>

#include <optional>
#include <span>

namespace vellmore {

inline constexpr float meterFloorDB = -90;

// 10^(dB/20); a value that is no number gives silence.
float gainOf(double decibels);

// What a meter shows after one tick: it rises at once and falls slowly.
float meterValue(float peak, float previousDB);

// The energy average of the values less than 20 LU below the loudest; none from fewer than `minimumCount`.
std::optional<double> averageLUFS(std::span<const double> values, int minimumCount);

struct AutoLevelResult {
    double changeDB = 0; // whole decibels, to add to every track gain
    QString message;
};
// All of `gainsDB` move together, so that their balance stays, and none leaves the range of its slider.
AutoLevelResult autoLevelResult(std::span<const double> loudness, std::span<const double> gainsDB);

} // namespace vellmore
