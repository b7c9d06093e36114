// The queue between the program sound and the virtual microphone's reader.
#include "recording/VirtualMic.h"
#include "support/Support.h"

namespace vellmore::test {
namespace {

// Frame i holds i on the left and -i on the right.
std::vector<float> ramp(int from, int frames)
{
    std::vector<float> samples;
    for (int i = from; i < from + frames; ++i)
        samples.insert(samples.end(), {float(i), -float(i)});
    return samples;
}

std::vector<float> played(MicQueue& queue, int frames)
{
    std::vector<float> samples(2 * std::size_t(frames), 99.f);
    queue.play(samples);
    return samples;
}

std::vector<float> silence(int frames)
{
    return std::vector<float>(2 * std::size_t(frames), 0.f);
}

TEST(MicQueue, KeepsTheNewestSixtyMilliseconds)
{
    static_assert(MicQueue::maxBacklog == 2880);
    MicQueue queue;
    for (int block = 0; block < 10; ++block) // 100 ms
        queue.push(ramp(480 * block, 480));
    EXPECT_EQ(queue.backlog(), 2880);
    EXPECT_EQ(played(queue, 2880), ramp(4800 - 2880, 2880));

    queue.push(ramp(0, 5000)); // one block longer than the backlog
    EXPECT_EQ(played(queue, 2880), ramp(5000 - 2880, 2880));
    EXPECT_EQ(queue.backlog(), 0);
}

TEST(MicQueue, FillsWhatIsMissingWithSilenceAndWaitsForACushionAfterRunningDry)
{
    MicQueue queue;
    queue.push(ramp(0, 200));
    EXPECT_EQ(played(queue, 512), silence(512)) << "plays nothing before the cushion is queued";
    queue.push(ramp(200, MicQueue::cushion - 200));
    EXPECT_EQ(played(queue, MicQueue::cushion - 200), ramp(0, MicQueue::cushion - 200));

    std::vector<float> expected = ramp(MicQueue::cushion - 200, 200);
    expected.resize(2 * 512, 0.f);
    EXPECT_EQ(played(queue, 512), expected);
    EXPECT_EQ(queue.backlog(), 0);

    queue.push(ramp(0, 200));
    EXPECT_EQ(played(queue, 512), silence(512));
    EXPECT_EQ(queue.backlog(), 200);
}

} // namespace
} // namespace vellmore::test
