// Carries one input from its own clock onto the bus's. Sound is written with the time at which it was captured and read
// by the time at which it is wanted; a resampler, a few parts per million fast or slow, keeps the two in step. Not
// thread-safe: the mixer's lock guards it.
#pragma once

#include "base/AudioBlock.h"

#include <vector>

namespace vellmore {

class InputLane {
public:
    // Interleaved stereo, from `time` on. Samples that are no numbers become silence.
    void write(std::span<const float> samples, HostTime time);
    // False, with `samples` left alone, when there is only silence for that time.
    bool read(std::span<float> samples, HostTime time);

private:
    void append(float left, float right);
    void followLateness(HostTime time);
    int align(HostTime time, int frames);
    int resample(std::span<float> samples, double step);

    // Frames are numbered from the first ever written.
    std::vector<float> m_ring[2];
    std::int64_t m_written = 0;
    std::int64_t m_lastSounding = -1'000'000;
    HostTime m_writtenUntil = 0; // the time of frame m_written

    bool m_isFlowing = false;
    double m_position = 0; // the next frame to read
    double m_lead = 0; // smoothed: by how many seconds that frame is stamped later than it is wanted
    float m_fadeIn = 0;
    float m_tail[2] = {}; // the last frame read, which dies away when the input runs dry
    HostTime m_readUntil = 0;

    HostTime m_slip = 0; // added to the stamps of an input that is always late
    HostTime m_lastLateAt = 0;
    int m_lateWrites = 0;
    int m_timelyWrites = 0;
};

} // namespace vellmore
