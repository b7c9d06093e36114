// The bus and the master, driven block by block on a simulated clock.
#include "audio/AudioMaster.h"
#include "audio/AudioMixer.h"
#include "audio/InputLane.h"
#include "audio/Levels.h"
#include "support/Signals.h"

#include <random>

namespace vellmore::test {
namespace {

constexpr HostTime origin = 5000 * hostTicksPerSecond;
constexpr double blockSeconds = 0.01;

using Push = void (AudioMixer::*)(const Sound&);

class Mixer : public testing::Test {
protected:
    Mixer()
    {
        mixer.output = [this](const Sound& sound) { append(program, sound); };
        mixer.stemsOutput = [this](const AudioMixer::Stems& block) {
            for (std::size_t i = 0; i < stems.size(); ++i)
                append(stems[i], block.all()[i]);
        };
    }

    // Each block reaches the mixer `delay` after its last sample, as from a capture.
    void feed(Push push, const Samples& samples, double start = 0, std::vector<int> sizes = {480}, double delay = 0)
    {
        for (std::size_t at = 0, count = 0; at < samples.size(); ++count) {
            const auto part =
                std::span(samples).subspan(at, std::min(samples.size() - at, 2 * std::size_t(sizes[count % sizes.size()])));
            const Sound sound = blockOf(part, origin + toHostTicks(start + double(at / 2) / soundRate));
            at += part.size();
            m_events.emplace(start + double(at / 2) / soundRate + delay, [=, this] { (mixer.*push)(sound); });
        }
    }

    void mixUntil(double seconds)
    {
        for (; m_blocks < std::lround(seconds / blockSeconds); ++m_blocks) {
            const double now = m_blocks * blockSeconds + toSeconds(AudioMixer::latency);
            for (; !m_events.empty() && m_events.begin()->first <= now; m_events.erase(m_events.begin()))
                m_events.begin()->second();
            mixer.mixBlock(origin + toHostTicks(m_blocks * blockSeconds));
        }
    }

    double levelAt(double frequency, double from, double to) const { return amplitudeOf(frequency, during(program, from, to)); }

    // The largest step between two samples: a click is far steeper than a low tone.
    double steepest() const
    {
        double step = 0;
        for (std::size_t i = 2; i < program.size(); ++i)
            step = std::max<double>(step, std::abs(program[i] - program[i - 2]));
        return step;
    }

    AudioMixer mixer;
    Samples program;
    std::array<Samples, 5> stems;

private:
    static void append(Samples& samples, const Sound& sound)
    {
        samples.insert(samples.end(), sound->samples().begin(), sound->samples().end());
    }

    std::multimap<double, std::function<void()>> m_events;
    int m_blocks = 0;
};

TEST_F(Mixer, EachInputReachesItsStemAtItsGain)
{
    const struct {
        Push push;
        double frequency;
        double level;
        std::size_t stem;
    } inputs[] = {{&AudioMixer::pushMain, 300, 0.2, 0}, {&AudioMixer::pushMic, 700, 0.05, 1},
        {&AudioMixer::pushMusic, 15000, 0.1, 2}, {&AudioMixer::pushGuest, 1700, 0.01, 3}, {&AudioMixer::pushParty, 2300, 0.1, 3},
        {&AudioMixer::pushCrowd, 3100, 0, 4}};
    for (const auto& input : inputs)
        feed(input.push, tone(input.frequency, 0.1, 1), 0, {64, 2048, 333, 1024});
    mixer.setStems(true);
    mixer.configureMain(6.02, false);
    mixer.configureMic(-6.02, false);
    mixer.configureGuest(-20, false);
    mixer.configureCrowd(0, true);
    mixUntil(0.9);

    for (const auto& input : inputs) {
        SCOPED_TRACE(input.frequency);
        EXPECT_NEAR(levelAt(input.frequency, 0.2, 0.8), input.level, 0.001);
        for (std::size_t stem = 0; stem < stems.size(); ++stem)
            EXPECT_NEAR(
                amplitudeOf(input.frequency, during(stems[stem], 0.2, 0.8), 1), stem == input.stem ? input.level : 0, 0.001);
    }
    EXPECT_NEAR(mixer.takePeaks().right, 0.2, 0.005);
    EXPECT_EQ(mixer.takePeaks().right, 0);
    EXPECT_NEAR(mixer.takeCrowdPeak(), 0.1, 0.005) << "a muted input still moves its meter";
}

TEST_F(Mixer, NeitherMutesNorGainsNorDropOutsClick)
{
    feed(&AudioMixer::pushMain, tone(102.5, 0.5, 0.7));
    feed(&AudioMixer::pushMain, Samples(soundRate / 2, 0.5f), 0.903);
    mixUntil(0.3);
    mixer.configureMain(0, true);
    mixUntil(0.5);
    mixer.configureMain(3, false);
    mixUntil(1.5);
    EXPECT_EQ(peakOf(during(program, 0.31, 0.5)), 0);
    EXPECT_NEAR(peakOf(during(program, 1, 1.1)), 0.706, 0.005);
    EXPECT_EQ(peakOf(during(program, 1.2, 1.5)), 0);
    EXPECT_LT(steepest(), 0.04);
}

TEST_F(Mixer, AStalledOrBrokenInputCostsOnlyItsOwnSound)
{
    feed(&AudioMixer::pushMic, tone(700, 0.1, 3));
    feed(&AudioMixer::pushMain, tone(300, 0.1, 0.5));
    feed(&AudioMixer::pushMain, tone(300, 0.1, 0.5), 0.5, {24000}); // half a second late, all at once
    feed(&AudioMixer::pushMain, Samples(soundRate, NAN), 1);
    feed(&AudioMixer::pushGuest, Samples(soundRate, INFINITY), 1);
    feed(&AudioMixer::pushMain, tone(300, 0.1, 0.5), 2);
    mixUntil(3);
    EXPECT_LT(peakOf(program), 0.21);
    EXPECT_NEAR(levelAt(700, 0.1, 2.9), 0.1, 0.001);
    EXPECT_LT(levelAt(300, 1.02, 1.99), 0.001) << "late sound must not push the rest out of step";
    EXPECT_NEAR(levelAt(300, 2.02, 2.48), 0.1, 0.002);
    EXPECT_LT(levelAt(300, 2.52, 2.9), 0.001);
}

TEST_F(Mixer, AnInputThatIsAlwaysLateIsHeardAllTheSame)
{
    feed(&AudioMixer::pushMain, tone(300, 0.1, 5), 0, {8192}, 0.05);
    mixUntil(5);
    EXPECT_NEAR(levelAt(300, 3, 4.5), 0.1, 0.002);
}

TEST_F(Mixer, TheVoiceDucksTheGameAndTheMusicUnlessMutedOrFaint)
{
    mixer.configureDucking(true, 10, true);
    feed(&AudioMixer::pushMain, tone(2000, 0.1, 6));
    feed(&AudioMixer::pushMusic, tone(4000, 0.1, 6));
    feed(&AudioMixer::pushParty, tone(6000, 0.1, 6));
    feed(&AudioMixer::pushMic, tone(500, 0.008, 1));
    feed(&AudioMixer::pushMic, tone(500, 0.1, 1), 1);
    feed(&AudioMixer::pushMic, tone(500, 0.1, 3), 3.5);
    mixUntil(3.3);
    mixer.configureMic(0, true);
    mixUntil(4);
    mixer.configureMic(0, false);
    mixer.configureDucking(true, 16, false);
    mixer.noteMusicDucking(gainOf(-7), origin + toHostTicks(4.5));
    mixer.noteMusicDucking(gainOf(-20), origin + toHostTicks(5));
    mixUntil(5.5);

    const struct {
        double from, to, mainDB, musicDB;
        const char* why;
    } moments[] = {{0.5, 0.9, 0, 0, "under the threshold"}, {1.04, 1.1, -10, -10, "attack"}, {2.3, 2.39, -10, -10, "hold"},
        {2.63, 2.69, -5, -5, "halfway through the release"}, {2.93, 3.2, 0, 0, "released"}, {3.6, 3.9, 0, 0, "muted"},
        {4.1, 4.4, 0, -16, "the music alone"}, {4.6, 4.9, 0, -9, "only what the player has not done"},
        {5.1, 5.4, 0, 0, "the player is deeper"}};
    for (const auto& moment : moments) {
        EXPECT_NEAR(decibels(levelAt(2000, moment.from, moment.to) / 0.1), moment.mainDB, 0.5) << moment.why;
        EXPECT_NEAR(decibels(levelAt(4000, moment.from, moment.to) / 0.1), moment.musicDB, 0.5) << moment.why;
        EXPECT_NEAR(levelAt(6000, moment.from, moment.to), 0.1, 0.002) << moment.why;
    }
}

TEST_F(Mixer, TheChimeHasTwoNotesAndStaysOutOfTheStems)
{
    mixer.setStems(true);
    mixer.playChime();
    mixUntil(1.2);
    EXPECT_GT(levelAt(880, 0, 0.15), 0.1);
    EXPECT_LT(levelAt(1320, 0, 0.15), 0.001);
    EXPECT_GT(levelAt(1320, 0.2, 0.35), 0.1);
    EXPECT_EQ(peakOf(during(program, 0.9, 1.2)), 0);
    for (const Samples& stem : stems)
        EXPECT_EQ(peakOf(stem), 0);
}

TEST(MixerClock, WithNoInputItDeliversSilenceInRealTimeWithoutAGap)
{
    AudioMixer mixer;
    std::vector<Sound> blocks;
    std::atomic<int> count = 0;
    mixer.output = [&](const Sound& sound) {
        EXPECT_LE(sound->time + AudioMixer::latency, hostTime());
        blocks.push_back(sound);
        ++count;
    };
    mixer.start();
    ASSERT_TRUE(waitUntil([&] { return count > 50; }));
    mixer.stop();
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i]->time, blocks[i - 1]->time + blocks[i - 1]->duration());
        EXPECT_EQ(peakOf(blocks[i]->samples()), 0);
    }
}

// A click every ten minutes of true time, from a sound card that runs fast or slow and whose stamps jitter.
class Drift : public testing::TestWithParam<double> {};

TEST_P(Drift, StaysInStepForFourHours)
{
    constexpr int frames = 1024;
    constexpr double clickInterval = 600;
    const double trueRate = soundRate * (1 + GetParam() * 1e-6);
    std::minstd_rand random(1);
    std::uniform_real_distribution jitter(-0.002, 0.002);
    InputLane lane;
    Samples in(2 * frames), out(2 * 480);
    std::int64_t written = 0;
    int sent = 0, heard = 0;
    for (int block = 0; block < (4 * 3600 + 1) * 100; ++block) {
        const double time = block * blockSeconds;
        for (; double(written + frames) / trueRate < time + toSeconds(AudioMixer::latency); written += frames) {
            const std::int64_t click = std::llround((sent + 1) * clickInterval * trueRate) - written;
            if (click < frames)
                in[2 * click] = 1, ++sent;
            lane.write(in, origin + toHostTicks(double(written) / trueRate + jitter(random)));
            if (click < frames)
                in[2 * click] = 0;
        }
        if (lane.read(out, origin + toHostTicks(time)) && peakOf(out) > 0.55) {
            const double at = time + double((std::ranges::max_element(out) - out.begin()) / 2) / soundRate;
            heard = int(std::lround(at / clickInterval)) == heard + 1 ? heard + 1 : heard;
            EXPECT_NEAR(at, heard * clickInterval, 0.003);
        }
    }
    EXPECT_EQ(heard, 24);
}

INSTANTIATE_TEST_SUITE_P(PartsPerMillion, Drift, testing::Values(-200, 200));

TEST(InputLane, FollowsADriftingClockWithoutDistortion)
{
    constexpr double trueRate = soundRate * 1.0002;
    const Samples in = tone(5000, 0.5, 41);
    InputLane lane;
    Samples out(2 * 480);
    double worst = 0;
    for (int block = 0; block < 4000; ++block) {
        lane.write(during(in, block * blockSeconds, (block + 1) * blockSeconds), origin + toHostTicks(block * 480 / trueRate));
        lane.read(out, origin + toHostTicks((block - 10) * blockSeconds));
        // A pure tone obeys this recurrence; a dropped, repeated or badly interpolated sample does not.
        const double factor = 2 * std::cos(2 * M_PI * 5000 * 1.0002 / soundRate);
        for (std::size_t i = 4; block > 2000 && i < out.size(); ++i)
            worst = std::max(worst, std::abs(out[i] - factor * out[i - 2] + out[i - 4]));
    }
    EXPECT_NEAR(peakOf(out), 0.5, 0.005);
    EXPECT_LT(decibels(worst / 0.5), -70);
}

Samples mastered(AudioMaster& master, const Samples& samples)
{
    Samples result;
    for (double time = 0; !during(samples, time, time + blockSeconds).empty(); time += blockSeconds) {
        const auto block = blockOf(during(samples, time, time + blockSeconds));
        master.process(*block);
        result.insert(result.end(), block->samples().begin(), block->samples().end());
    }
    return result;
}

TEST(Master, ItsLoudnessAgreesWithFFmpeg)
{
    const QString path = scratchFolder() + "/noise.wav";
    run("ffmpeg",
        {"-f", "lavfi", "-i", "anoisesrc=d=5:c=pink:a=0.4:r=48000:seed=7,tremolo=f=0.7:d=0.8", "-ac", "2", "-c:a", "pcm_f32le",
            path});
    const QByteArray raw = run("ffmpeg", {"-i", path, "-f", "f32le", "-"});
    const QString report =
        run("ffmpeg", {"-i", path, "-af", "ebur128=metadata=1,ametadata=print:key=lavfi.r128.S:file=-", "-f", "null", "-"});
    const auto* begin = reinterpret_cast<const float*>(raw.constData());

    double now = 0;
    AudioMaster master([&] { return now; });
    EXPECT_EQ(master.shortTermLUFS(), std::nullopt);
    mastered(master, Samples(begin, begin + raw.size() / 4));
    EXPECT_NEAR(master.shortTermLUFS().value_or(0), report.section('=', -1).toDouble(), 0.1);
    EXPECT_EQ(master.takeLimiting(), 0);
    now = 1;
    EXPECT_EQ(master.shortTermLUFS(), std::nullopt) << "stale";
    mastered(master, tone(0, 0, 4));
    EXPECT_EQ(master.shortTermLUFS(), std::nullopt) << "silent";
}

TEST(Master, ItLimitsWithoutClippingAndLetsGoAfterwards)
{
    Samples signal = tone(400, 0.25, 3);
    for (std::size_t i = soundRate; i < 2 * soundRate; ++i)
        signal[i] *= 8;
    signal[1000] = NAN;
    AudioMaster master;
    const Samples result = mastered(master, signal);
    EXPECT_NEAR(decibels(peakOf(result)), -1, 0.001);
    EXPECT_LT(amplitudeOf(1200, during(result, 0.45, 0.55)), 0.005) << "clipping at the onset would make harmonics";
    EXPECT_NEAR(master.takeLimiting(), 7.02, 0.05);
    EXPECT_EQ(master.takeLimiting(), 0);
    EXPECT_NEAR(amplitudeOf(400, during(result, 2.5, 3)), 0.25, 0.001);
}

TEST(Levels, MetersAndAverages)
{
    EXPECT_EQ(meterValue(0, -90), -90);
    EXPECT_EQ(meterValue(1, -90), 0);
    EXPECT_EQ(meterValue(0, -10), -12.5);
    EXPECT_EQ(averageLUFS(std::vector{-20.0, -20.0}, 3), std::nullopt);
    EXPECT_EQ(averageLUFS({}, 0), std::nullopt);
    EXPECT_NEAR(*averageLUFS(std::vector{-10.0, -20.0, -30.0}, 3), -12.596, 0.001);
}

TEST(Levels, TheAutomaticLevelMovesTheGainsTogetherWithinTheirRange)
{
    const struct {
        std::vector<double> loudness, gains;
        double change;
        const char* message;
    } cases[] = {{{-30}, {0}, 0, "Pas assez de son"}, {std::vector(8, -16.6), {0}, 0, "déjà bon (-17 LUFS)"},
        {std::vector(8, -25.2), {0, 3}, 9, "monté de 9 dB"}, {std::vector(8, -10.0), {0}, -6, "baissé de 6 dB"},
        {std::vector(8, -40.0), {0, 20}, 4, "au maximum"}, {std::vector(8, -5.0), {-24}, 0, "au minimum"}};
    for (const auto& expected : cases) {
        const AutoLevelResult result = autoLevelResult(expected.loudness, expected.gains);
        EXPECT_EQ(result.changeDB, expected.change) << result.message;
        EXPECT_TRUE(result.message.contains(expected.message)) << result.message;
    }
}

} // namespace
} // namespace vellmore::test
