// What the voice presets, the noise reduction and the plug-ins do to known signals.
#include "audio/AudioPlugins.h"
#include "audio/Dsp.h"
#include "audio/VoiceEffects.h"
#include "platform/plugins/Plugin.h"
#include "support/Signals.h"

#include <random>

namespace vellmore::test {
namespace {

Samples through(VoiceEffects& effects, const Samples& samples, std::vector<std::size_t> sizes = {480})
{
    Samples result;
    for (std::size_t count = 0; result.size() < samples.size(); ++count) {
        const std::size_t size = std::min(samples.size() - result.size(), 2 * sizes[count % sizes.size()]);
        const auto block = blockOf(std::span(samples).subspan(result.size(), size));
        effects.process(*block);
        result.insert(result.end(), block->samples().begin(), block->samples().end());
    }
    return result;
}

Samples spokenAs(VoicePreset preset, const Samples& samples)
{
    VoiceEffects effects;
    effects.setPreset(preset);
    return through(effects, samples, {480, 480, 77, 3000});
}

Samples through(const std::vector<PluginRef>& refs, const Samples& samples)
{
    PluginHost::Chain chain;
    for (const PluginRef& ref : refs)
        chain.push_back(PluginHost::instantiate(ref));
    if (std::ranges::count(chain, nullptr) > 0)
        throw std::runtime_error("a plug-in did not load");
    VoiceEffects effects;
    effects.setPlugins(chain);
    return through(effects, samples);
}

std::vector<PluginRef> recipe(const QString& id)
{
    return std::ranges::find(PluginRecipe::all(), id, &PluginRecipe::id)->refs();
}

Samples shortNote()
{
    Samples samples = tone(500, 0.3, 0.1);
    samples.resize(2 * 2 * soundRate);
    return samples;
}

Samples hiss(double seconds)
{
    std::minstd_rand random(3);
    std::normal_distribution<float> noise(0, 0.01f);
    Samples samples = tone(0, 0, seconds);
    std::ranges::generate(samples, [&] { return noise(random); });
    return samples;
}

TEST(VoicePresets, ThoseThatChangeThePitchDoSoWithoutHoles)
{
    const Samples note = tone(440, 0.2, 2);
    EXPECT_EQ(spokenAs(VoicePreset::normal, note), note);
    for (const auto& [preset, semitones] :
        {std::pair{VoicePreset::deep, -4}, {VoicePreset::high, 5}, {VoicePreset::alien, 8}, {VoicePreset::demon, -8}}) {
        SCOPED_TRACE(semitones);
        const Samples result = spokenAs(preset, note);
        EXPECT_GT(amplitudeOf(440 * std::exp2(semitones / 12.0), during(result, 1, 1.2)), 0.05);
        EXPECT_LT(amplitudeOf(440, during(result, 1, 1.2)), 0.01);
        EXPECT_LT(peakOf(result), 0.7);
        for (double time = 0.5; time < 1.9; time += 0.005)
            ASSERT_GT(peakOf(during(result, time, time + 0.005)), 0.005) << time;
    }
}

TEST(VoicePresets, AMonoTrackSoundsAsTheSameSoundOnBothSides)
{
    Samples voice = hiss(2);
    const Samples note = tone(300, 0.2, 2);
    for (std::size_t i = 0; i < voice.size(); i += 2)
        voice[i + 1] = voice[i] += note[i];
    for (const VoicePreset preset : {VoicePreset::high, VoicePreset::demon}) {
        SCOPED_TRACE(int(preset));
        VoiceEffects stereo;
        VoiceEffects mono(1);
        for (VoiceEffects* effects : {&stereo, &mono}) {
            effects->setPreset(preset);
            effects->setDenoise(60);
        }
        const Samples expected = through(stereo, voice, {480, 77, 1000});
        const Samples result = through(mono, voice, {480, 77, 1000});
        ASSERT_EQ(result.size(), expected.size());
        double worst = 0;
        for (std::size_t i = 0; i < result.size(); ++i)
            worst = std::max<double>(worst, std::abs(result[i] - expected[i]));
        EXPECT_LT(worst, 1e-4);
        EXPECT_GT(rmsOf(during(result, 1, 2)), 0.003) << "the comparison is not between two silences";
    }
}

// Both sides carry the same tone, fed in blocks of uneven sizes; what comes out is on the left and the right in turn.
Samples resampled(double step, double frequency, double seconds)
{
    const Samples input = tone(frequency, 0.5, seconds);
    dsp::Resampler resampler(step, 2, Plugin::maximumFrames);
    std::vector<float> sides[2];
    std::vector<float> in[2];
    std::vector<float> out[2];
    for (int side = 0; side < 2; ++side)
        out[side].resize(std::size_t(resampler.mostOutput(Plugin::maximumFrames)));
    const std::size_t sizes[] = {480, 77, 1024, 1};
    for (std::size_t at = 0, count = 0; at < input.size() / 2; at += in[0].size(), ++count) {
        for (int side = 0; side < 2; ++side) {
            in[side].clear();
            for (std::size_t i = at; i < std::min(at + sizes[count % 4], input.size() / 2); ++i)
                in[side].push_back(input[2 * i + std::size_t(side)]);
        }
        const float* const from[] = {in[0].data(), in[1].data()};
        float* const to[] = {out[0].data(), out[1].data()};
        const int given = resampler.process(from, int(in[0].size()), to);
        for (int side = 0; side < 2; ++side)
            sides[side].insert(sides[side].end(), out[side].begin(), out[side].begin() + given);
    }
    Samples result;
    for (std::size_t i = 0; i < sides[0].size(); ++i)
        result.insert(result.end(), {sides[0][i], sides[1][i]});
    return result;
}

TEST(Resampler, ChangesTheSpeedCleanlyAndLetsNothingFoldBack)
{
    struct Case {
        double step;
        double frequency;
    };
    for (const auto& [step, frequency] : {Case{0.79, 1000}, {0.79, 18000}, {1.335, 1000}, {1.335, 12000}, {0.63, 300}}) {
        SCOPED_TRACE(testing::Message() << step << " " << frequency);
        const Samples result = resampled(step, frequency, 1);
        EXPECT_NEAR(double(result.size() / 2), soundRate / step, 40) << "all but the frames that it still holds";
        const std::span<const float> steady = during(result, 0.1, 0.6);
        const double amplitude = amplitudeOf(frequency * step, steady);
        EXPECT_NEAR(decibels(amplitude / 0.5), 0, 0.05);
        EXPECT_NEAR(amplitudeOf(frequency * step, steady, 1), amplitude, 1e-6);
        const double rest = std::sqrt(std::max(0.0, rmsOf(steady) * rmsOf(steady) - amplitude * amplitude / 2));
        EXPECT_LT(decibels(rest / 0.5), -60) << "distortion, or an image of the tone";
    }
    EXPECT_LT(rmsOf(during(resampled(1.335, 21000, 1), 0.1, 0.6)), 0.0005) << "beyond the band that the output can hold";
}

TEST(VoicePresets, RobotRadioAndEcho)
{
    const Samples robot = spokenAs(VoicePreset::robot, tone(440, 0.2, 1));
    EXPECT_LT(amplitudeOf(440, during(robot, 0.5, 1)), 0.002);
    EXPECT_GT(amplitudeOf(490, during(robot, 0.5, 1)), 0.08);

    const auto onRadio = [](double frequency) {
        return decibels(amplitudeOf(frequency, during(spokenAs(VoicePreset::radio, tone(frequency, 0.2, 0.5)), 0.2, 0.5)) / 0.2);
    };
    EXPECT_NEAR(onRadio(1200), 0, 3);
    EXPECT_LT(onRadio(120), -25);
    EXPECT_LT(onRadio(9000), -25);

    const Samples echo = spokenAs(VoicePreset::echo, shortNote());
    EXPECT_EQ(peakOf(during(echo, 0.11, 0.27)), 0);
    EXPECT_NEAR(peakOf(during(echo, 0.28, 0.38)), 0.11, 0.01);
    EXPECT_NEAR(peakOf(during(echo, 0.56, 0.66)), 0.04, 0.01);
}

TEST(NoiseReduction, TakesMoreNoiseAsItRisesAndKeepsTheVoice)
{
    Samples sung = hiss(5);
    for (const double harmonic : {220, 440, 660}) {
        const Samples partial = tone(harmonic, 0.1, 0.3);
        for (std::size_t i = 0; i < partial.size(); ++i)
            sung[2 * 4 * soundRate + i] += partial[i];
    }
    double previous = 1;
    for (const auto& [percent, leastDB] : {std::pair{0, 0}, {30, 8}, {60, 16}, {100, 24}}) {
        VoiceEffects effects;
        effects.setDenoise(percent);
        const Samples result = through(effects, sung, {480, 100, 2000});
        const double noise = decibels(rmsOf(during(result, 3, 3.9)) / rmsOf(during(sung, 3, 3.9)));
        EXPECT_LE(noise, -leastDB) << percent;
        EXPECT_LT(noise, previous) << percent;
        EXPECT_NEAR(decibels(amplitudeOf(440, during(result, 4.08, 4.28)) / 0.1), 0, 2) << percent;
        previous = noise;
    }
}

TEST(Recipes, EachDoesWhatItSays)
{
    const auto gainAt = [](const char* id, double frequency, double amplitude) {
        return decibels(
            amplitudeOf(frequency, during(through(recipe(id), tone(frequency, amplitude, 0.6)), 0.3, 0.6)) / amplitude);
    };
    EXPECT_LT(gainAt("claire", 40, 0.1), -15);
    EXPECT_NEAR(gainAt("claire", 4500, 0.1), 4, 0.2);
    EXPECT_NEAR(gainAt("radio", 800, 0.01), 6.4, 0.5);
    EXPECT_NEAR(gainAt("radio", 800, 0.63), 6.4 - 20.4 * 2 / 3, 0.7) << "20 dB over the threshold, at 3 to 1";
    EXPECT_LE(decibels(peakOf(through(recipe("radio"), tone(3500, 8, 0.2)))), -0.999);

    const Samples room = through(recipe("studio"), shortNote());
    const Samples hall = through(recipe("salle"), shortNote());
    EXPECT_GT(rmsOf(during(room, 0.12, 0.2)), 0.002);
    EXPECT_LT(rmsOf(during(room, 1, 1.2)), 0.00001);
    EXPECT_GT(rmsOf(during(hall, 1, 1.2)), 0.0005);
    EXPECT_LT(peakOf(hall), 0.6);
    EXPECT_LT(rmsOf(during(through(recipe("isoler"), hiss(4)), 3, 4)), 0.001);
}

PluginRef installedRef(const QString& uri)
{
    static const std::vector<PluginHost::Available> installed = PluginHost::installed();
    const auto found = std::ranges::find_if(installed, [&](const auto& unit) { return unit.description.uri == uri; });
    if (found == installed.end())
        throw std::runtime_error("not installed: " + uri.toStdString());
    return found->ref();
}

const QString amplifier = "http://plugin.org.uk/swh-plugins/amp";

TEST(Plugins, TheListHasTheBuiltInUnitsAndOnlyEffects)
{
    const std::vector<PluginHost::Available> installed = PluginHost::installed();
    EXPECT_TRUE(std::ranges::is_sorted(installed, {}, &PluginHost::Available::name));
    EXPECT_EQ(std::ranges::count(installed, PluginHost::builtInManufacturer, &PluginHost::Available::manufacturer), 6);
    std::set<QString> ids;
    for (const PluginHost::Available& unit : installed) {
        EXPECT_TRUE(ids.insert(unit.id).second) << unit.name;
        EXPECT_FALSE(unit.description.uri.value_or("").contains("midifilter"));
    }
    EXPECT_EQ(PluginHost::displayName("AUReverb2", PluginHost::builtInManufacturer), "Réverbe");
    EXPECT_EQ(PluginHost::displayName("AUReverb2", "Somebody"), "AUReverb2");
}

TEST(Plugins, AMonoEffectWorksOnBothSidesAndItsStateComesBack)
{
    PluginRef ref = installedRef(amplifier);
    const std::shared_ptr<Plugin> first = PluginHost::instantiate(ref);
    ASSERT_TRUE(first);
    first->setValue("gain", -6.02f);
    ref.state = first->state();

    Samples signal = tone(500, 0.4, 0.2);
    for (std::size_t i = 1; i < signal.size(); i += 2)
        signal[i] /= 4;
    const Samples result = through({ref}, signal);
    EXPECT_NEAR(amplitudeOf(500, result, 0), 0.2, 0.002);
    EXPECT_NEAR(amplitudeOf(500, result, 1), 0.05, 0.002);

    const PluginRef bypassed{.state = ref.state, .bypassed = true, .uri = amplifier};
    EXPECT_EQ(through({bypassed}, signal), signal);
    for (const QByteArray& damaged : {QByteArray("bplist00\xd4\x01"), ref.state->left(ref.state->size() - 30)})
        EXPECT_TRUE(PluginHost::instantiate({.state = damaged, .uri = amplifier}));
}

TEST(Plugins, EffectsWithEventsAndWorkersRun)
{
    for (const char* uri : {"http://gareus.org/oss/lv2/fil4#stereo", "http://gareus.org/oss/lv2/dpl#stereo",
             "http://gareus.org/oss/lv2/convoLV2#Stereo"}) {
        PluginRef ref = installedRef(uri);
        const std::shared_ptr<Plugin> unit = PluginHost::instantiate(ref);
        ASSERT_TRUE(unit) << uri;
        ref.state = unit->state();
        EXPECT_LT(peakOf(through({ref}, tone(500, 0.2, 0.5))), 0.3) << uri;
    }
}

TEST(Plugins, AChainChangeKeepsWhatStaysAndNamesWhatFails)
{
    PluginHost host;
    std::optional<PluginHost::Chain> chain;
    QStringList failed;
    const auto load = [&](const std::vector<PluginRef>& refs) {
        chain.reset();
        host.load(2, refs, [&](const PluginHost::Chain& loaded, const QStringList& names) { chain = loaded, failed = names; });
        ASSERT_TRUE(waitUntil([&] { return chain.has_value(); }));
    };
    const PluginRef amp = installedRef(amplifier);
    const PluginRef reverb = recipe("salle").front();
    load({amp, reverb});
    const PluginHost::Chain before = *chain;
    ASSERT_EQ(before.size(), 2u);

    host.load(2, {}, [](const auto&, const auto&) { FAIL() << "an overtaken load must stay silent"; });
    load({reverb, {.name = "Absent", .uri = "urn:none"}, {.name = "Foreign", .manufacturer = "Other"},
        installedRef("http://plugin.org.uk/swh-plugins/mbeq"), amp});
    EXPECT_EQ(*chain, (PluginHost::Chain{before[1], before[0]}));
    EXPECT_EQ(failed, (QStringList{"Absent", "Foreign", "Multiband EQ"}));
    load({amp});
    EXPECT_EQ(host.unit(amp.id, 2), before[0]);
    EXPECT_EQ(host.unit(reverb.id, 2), nullptr);
}

} // namespace
} // namespace vellmore::test
