// The last stage of the program sound: it keeps the peaks under the ceiling, then measures what the audience hears.
// process() runs on the bus's thread, the readings on any other.
#pragma once

#include "base/AudioBlock.h"

#include <optional>

namespace vellmore {

class AudioMaster {
public:
    static constexpr double ceilingDB = -1;

    // `now` gives seconds.
    explicit AudioMaster(std::function<double()> now = hostSeconds);
    ~AudioMaster();

    // In place.
    void process(AudioBlock& block);
    // Over the last three seconds. None in silence, and when nothing has been processed for a second.
    std::optional<double> shortTermLUFS() const;
    // The deepest gain reduction since the last call, in positive decibels.
    float takeLimiting();

private:
    struct Stage;
    std::unique_ptr<Stage> m_stage;
};

} // namespace vellmore
