// The rows of the health indicator, and the thresholds that colour them. Pure: any thread.
#pragma once

#include <QString>

namespace vellmore {

// What the render loop did since it was last asked.
struct RenderStatistics {
    int ticks = 0;
    int slow = 0; // renders that took longer than a frame lasts
    int repeats = 0; // renders that found the same frame of camera 1 as the one before
    double worstMs = 0;
    double longestGapMs = 0; // between the starts of two renders: how long the picture stood still
};

struct HealthItem {
    enum class Level { good, warning, bad };

    QString id;
    QString value;
    Level level = Level::good;

    static HealthItem render(double rate, int slow, int outputFPS);
    static HealthItem camera(int slot, double fps);
    static HealthItem destination(const QString& name, int kbps, int newlyDropped, bool congested);
    static HealthItem processor(double percent);
    static HealthItem disk(std::int64_t freeBytes);
    static HealthItem memory(int pressure, int appMB, int machineGB);

    bool operator==(const HealthItem&) const = default;
};

} // namespace vellmore
