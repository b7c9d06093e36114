// A program to feed the outputs with. The picture's top is red on the left and green on the right, and its bottom is noise that
// changes with every frame. Its middle is black, but white for the first half of every second, while a beep sounds.
#pragma once

#include "base/AudioBlock.h"
#include "base/VideoFrame.h"

#include <QColor>

namespace vellmore::test {

class TestProgram {
public:
    static constexpr QColor red{220, 30, 40};
    static constexpr QColor green{20, 200, 60};
    static constexpr double beepHertz = 1000;

    TestProgram(QSize size, int fps);

    std::function<void(const Frame&)> onFrame;
    std::function<void(const Sound&)> onSound;
    // How fast the sound's own clock runs against the time stamps.
    double soundClock = 1;

    // Delivers the next frame, a little off its time as real ones are, and the sound that goes with it.
    void step();
    // Steps through that much more of the program as fast as the receivers take it.
    void play(double seconds);
    double position() const { return double(m_frames) / m_fps; }

private:
    const QSize m_size;
    const int m_fps;
    const HostTime m_origin = hostTime();
    int m_frames = 0;
    std::int64_t m_samples = 0;
};

// A sine on both channels, whose phase follows `firstSample`.
std::shared_ptr<AudioBlock> toneBlock(double hertz, float amplitude, std::int64_t firstSample, int frames);

} // namespace vellmore::test
