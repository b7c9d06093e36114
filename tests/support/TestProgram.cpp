#include "support/TestProgram.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <numbers>

namespace vellmore::test {
namespace {

constexpr int blockFrames = 480;

bool isLit(double seconds)
{
    return std::fmod(seconds + 1e-6, 1) < 0.5;
}

Frame paintFrame(QSize size, bool lit, HostTime time)
{
    const auto frame = VideoFrame::make(size.width(), size.height());
    frame->time = time;
    QImage image(frame->data(), size.width(), size.height(), frame->stride(), QImage::Format_RGB32);
    image.fill(lit ? Qt::white : Qt::black);
    const int half = size.width() / 2, quarter = size.height() / 4;
    QImage noise(64, 16, QImage::Format_RGB32);
    QRandomGenerator(quint32(time)).fillRange(reinterpret_cast<quint32*>(noise.bits()), noise.sizeInBytes() / 4);
    QPainter painter(&image);
    painter.fillRect(0, 0, half, quarter, TestProgram::red);
    painter.fillRect(half, 0, half, quarter, TestProgram::green);
    painter.drawImage(QRect(0, 3 * quarter, size.width(), quarter), noise);
    return frame;
}

} // namespace

std::shared_ptr<AudioBlock> toneBlock(double hertz, float amplitude, std::int64_t firstSample, int frames)
{
    const auto block = AudioBlock::make(frames);
    float* samples = block->samples().data();
    for (int i = 0; i < frames; ++i) {
        const double phase = 2 * std::numbers::pi * hertz * double(firstSample + i) / AudioBlock::sampleRate;
        samples[2 * i] = samples[2 * i + 1] = amplitude * float(std::sin(phase));
    }
    return block;
}

TestProgram::TestProgram(QSize size, int fps)
    : m_size(size)
    , m_fps(fps)
{
}

void TestProgram::step()
{
    const double jitter = 0.001 * (m_frames * 7 % 5);
    if (onFrame)
        onFrame(paintFrame(m_size, isLit(position()), m_origin + toHostTicks(position() + jitter)));
    ++m_frames;
    for (double seconds; (seconds = double(m_samples) / (AudioBlock::sampleRate * soundClock)) < position();
         m_samples += blockFrames) {
        const auto block = toneBlock(beepHertz, isLit(seconds) ? 0.5f : 0.0f, m_samples, blockFrames);
        block->time = m_origin + toHostTicks(seconds);
        if (onSound)
            onSound(block);
    }
}

void TestProgram::play(double seconds)
{
    for (long frames = std::lround(seconds * m_fps); frames > 0; --frames)
        step();
}

} // namespace vellmore::test
