// Decides when a machine that cannot keep up should run at 30 frames per second for a while. It only
// holds a cap and names an action: the user's setting never changes. A plain value, on the main thread.
#pragma once

#include <optional>

namespace vellmore {

struct FrameRateGovernor {
    enum class Action { none, capTo30, restore, hintDuringLive };

    static constexpr int checksToCap = 3;
    static constexpr int checksToRestore = 12;

    std::optional<int> cap{};
    int struggling = 0; // Bad periods in a row, while uncapped.
    int easy = 0; // Comfortable periods in a row, while capped.
    bool hinted = false; // The advice is given once only.

    // Judges the period that just ended. `busy`: a live or a recording runs, so the rate must not change.
    Action check(int chosenFPS, double renderRate, int slowFrames, int ticks, double worstMs, bool busy);
    void clear();

    bool operator==(const FrameRateGovernor&) const = default;
};

} // namespace vellmore
