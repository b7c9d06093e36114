// Making tones, and measuring what is in a stretch of sound. All sound is interleaved stereo at 48 kHz.
#pragma once

#include "base/AudioBlock.h"
#include "support/Support.h"

#include <QCoreApplication>

#include <complex>
#include <mutex>

namespace vellmore::test {

using Samples = std::vector<float>;
inline constexpr int soundRate = AudioBlock::sampleRate;

inline Samples tone(double frequency, double amplitude, double seconds)
{
    Samples samples(2 * std::size_t(std::lround(seconds * soundRate)));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(amplitude * std::sin(2 * M_PI * frequency * double(i / 2) / soundRate));
    return samples;
}

inline std::span<const float> during(const Samples& samples, double from, double to)
{
    const auto index = [&](double time) { return std::min(samples.size(), 2 * std::size_t(std::lround(time * soundRate))); };
    return std::span(samples).subspan(index(from), index(to) - index(from));
}

inline std::shared_ptr<AudioBlock> blockOf(std::span<const float> samples, HostTime time = 0)
{
    auto block = AudioBlock::make(int(samples.size() / 2), time);
    std::ranges::copy(samples, block->samples().begin());
    return block;
}

// The amplitude of one frequency on one side.
inline double amplitudeOf(double frequency, std::span<const float> samples, int side = 0)
{
    const std::size_t frames = samples.size() / 2;
    std::complex<double> sum;
    for (std::size_t i = 0; i < frames; ++i) {
        const double window = 1 - std::cos(2 * M_PI * double(i) / double(frames));
        sum += window * samples[2 * i + side] * std::polar(1.0, 2 * M_PI * frequency * double(i) / soundRate);
    }
    return frames == 0 ? 0 : 2 * std::abs(sum) / double(frames);
}

inline double peakOf(std::span<const float> samples)
{
    double peak = 0;
    for (const float sample : samples)
        peak = std::isfinite(sample) ? std::max<double>(peak, std::abs(sample)) : INFINITY;
    return peak;
}

inline double rmsOf(std::span<const float> samples)
{
    double sum = 0;
    for (const float sample : samples)
        sum += sample * sample;
    return std::sqrt(sum / double(samples.size()));
}

inline double decibels(double gain)
{
    return 20 * std::log10(gain);
}

// Keeps the last tenth of a second of what another thread delivers.
class Listener {
public:
    void add(const Sound& sound)
    {
        const std::scoped_lock lock(m_mutex);
        m_recent.insert(m_recent.end(), sound->samples().begin(), sound->samples().end());
        m_recent.erase(m_recent.begin(), m_recent.end() - 2 * soundRate / 10);
        m_frames += sound->frames();
    }

    double amplitude(double frequency, int side = 0) const
    {
        std::unique_lock lock(m_mutex);
        const Samples recent = m_recent;
        lock.unlock();
        return amplitudeOf(frequency, recent, side);
    }

    // Waits for that tone at that level, within 3 %.
    [[nodiscard]] testing::AssertionResult hears(double frequency, double level, int side = 0) const
    {
        double heard = 0;
        if (waitUntil([&] { return std::abs((heard = amplitude(frequency, side)) - level) < level * 0.03 + 0.0005; }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << frequency << " Hz stays at " << heard << ", not " << level;
    }

    void forget()
    {
        const std::scoped_lock lock(m_mutex);
        std::ranges::fill(m_recent, 0.f);
    }

    std::int64_t frames() const { return m_frames; }

private:
    mutable std::mutex m_mutex;
    Samples m_recent = Samples(2 * soundRate / 10);
    std::atomic<std::int64_t> m_frames = 0;
};

// A real client that plays a tone through the GStreamer element `sink`, running as a program called `program`.
inline std::unique_ptr<ChildProcess> playTone(
    const QString& program, int frequency, double amplitude, const QString& sink = "pulsesink")
{
    const QString path = copyOfProgram("/usr/bin/gst-launch-1.0", program);
    EXPECT_FALSE(path.isEmpty());
    const QStringList command = QString("audiotestsrc freq=%1 volume=%2 ! audio/x-raw,format=F32LE,rate=48000,channels=2 ! %3")
                                    .arg(frequency)
                                    .arg(amplitude)
                                    .arg(sink)
                                    .split(' ');
    return sink.startsWith("jack") ? std::make_unique<ChildProcess>("pw-jack", QStringList(path) + command)
                                   : std::make_unique<ChildProcess>(path, command);
}

// Somebody who sings into the desktop's microphone, through a player of our own beside the test program (`tone-player`).
inline std::unique_ptr<ChildProcess> singIntoMic(int frequency, double amplitude)
{
    return std::make_unique<ChildProcess>(QCoreApplication::applicationDirPath() + "/tone-player",
        QStringList{QString::number(frequency), QString::number(amplitude), "target.object=mic-feed", "node.name=singer"});
}

} // namespace vellmore::test
