// The CPU time that the sound takes, as a percentage of the time that it lasts.
#include "audio/AudioMaster.h"
#include "audio/AudioMixer.h"
#include "audio/AudioPlugins.h"
#include "audio/VoiceEffects.h"
#include "common/Figures.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <random>

namespace vellmore {
namespace {

constexpr int blocks = 3000;

// A second of notes over noise.
std::vector<std::shared_ptr<AudioBlock>> material()
{
    std::minstd_rand random(1);
    std::uniform_real_distribution noise(-0.02, 0.02);
    std::vector<std::shared_ptr<AudioBlock>> sounds;
    for (int count = 0, index = 0; count < 100; ++count) {
        for (float& sample : sounds.emplace_back(AudioBlock::make(AudioMixer::blockFrames))->samples())
            sample = float(0.2 * std::sin(0.01 * (1 + count / 25) * index++) + noise(random));
    }
    return sounds;
}

void mix(benchmark::State& state, const std::string& name, bool withEffects, double boundPercent)
{
    AudioMixer mixer;
    AudioMaster master;
    mixer.output = [&](const std::shared_ptr<AudioBlock>& block) { master.process(*block); };
    mixer.stemsOutput = [](const AudioMixer::Stems& stems) { benchmark::DoNotOptimize(stems.main); };
    mixer.setStems(true);
    mixer.configureDucking(true, 10, true);
    for (int track = 1; withEffects && track <= 2; ++track) {
        PluginHost::Chain chain;
        std::ranges::transform(PluginRecipe::all().front().refs(), std::back_inserter(chain), PluginHost::instantiate);
        mixer.effects(track).setPlugins(chain);
        mixer.effects(track).setDenoise(60);
        mixer.effects(track).setPreset(track == 1 ? VoicePreset::deep : VoicePreset::high);
    }

    const auto sounds = material();
    const HostTime step = sounds.front()->duration();
    for (auto _ : state) {
        const std::clock_t start = std::clock();
        for (int count = 0; count < blocks; ++count) {
            const auto& sound = sounds[count % sounds.size()];
            sound->time = hostTicksPerSecond + count * (step + step / 10'000); // a card that is 100 ppm slow
            for (const auto push : {&AudioMixer::pushMain, &AudioMixer::pushMic, &AudioMixer::pushMusic, &AudioMixer::pushGuest,
                     &AudioMixer::pushParty, &AudioMixer::pushCrowd})
                (mixer.*push)(sound);
            mixer.mixBlock(hostTicksPerSecond + count * step - AudioMixer::latency);
        }
        const double percent = 100.0 * double(std::clock() - start) / CLOCKS_PER_SEC / toSeconds(blocks * step);
        bench::report(name + ", % of real time", percent, boundPercent);
    }
}

BENCHMARK_CAPTURE(mix, plain, "six inputs, stems and master", false, 1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(mix, effects, "the same with denoise, pitch and the radio recipe", true, 15)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vellmore

int main(int count, char** arguments)
{
    benchmark::Initialize(&count, arguments);
    benchmark::RunSpecifiedBenchmarks();
    return vellmore::bench::printFigures();
}
