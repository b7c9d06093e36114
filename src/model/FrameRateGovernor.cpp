#include "model/FrameRateGovernor.h"

#include <utility>

namespace vellmore {
namespace {

constexpr int loweredFPS = 30;
constexpr double toleratedShortfall = 5; // Frames per second under the chosen rate.
constexpr int ticksPerToleratedSlowFrame = 10;
constexpr double comfortableShare = 0.6; // Of the chosen rate's frame interval.

} // namespace

FrameRateGovernor::Action FrameRateGovernor::check(
    int chosenFPS, double renderRate, int slowFrames, int ticks, double worstMs, bool busy)
{
    if (cap) {
        const bool comfortable = worstMs < 1000.0 / chosenFPS * comfortableShare && renderRate >= *cap - 1 && slowFrames == 0;
        easy = comfortable ? easy + 1 : 0;
        if (busy || easy < checksToRestore)
            return Action::none;
        clear();
        return Action::restore;
    }

    const bool behind = renderRate < chosenFPS - toleratedShortfall || slowFrames > ticks / ticksPerToleratedSlowFrame;
    struggling = chosenFPS > loweredFPS && behind ? struggling + 1 : 0;
    if (struggling < checksToCap)
        return Action::none;
    struggling = 0;
    if (busy)
        return std::exchange(hinted, true) ? Action::none : Action::hintDuringLive;
    cap = loweredFPS;
    return Action::capTo30;
}

void FrameRateGovernor::clear()
{
    *this = {.hinted = hinted};
}

} // namespace vellmore
