// Each unit reads its parameters once per block, on the track's capture thread.
#include "audio/BuiltInUnits.h"

#include "audio/Dsp.h"
#include "audio/Levels.h"
#include "audio/NoiseReducer.h"
#include "base/Text.h"

namespace vellmore {
namespace {

constexpr auto logarithmic = PluginParameter::Scale::logarithmic;

class HighPass final : public Plugin {
public:
    enum { frequency };

    HighPass()
        : Plugin({{"frequency", L("Fréquence"), "Hz", 20, 1000, 80, logarithmic}})
    {
    }

    void process(float* left, float* right, int frames) override
    {
        m_filter.highPass(value(frequency), std::numbers::sqrt2 / 2);
        m_filter.process(left, right, frames);
    }

private:
    dsp::Biquad m_filter;
};

class ParametricEQ final : public Plugin {
public:
    enum { frequency, q, gain };

    ParametricEQ()
        : Plugin({{"frequency", L("Fréquence"), "Hz", 20, 20000, 2000, logarithmic},
            {"q", L("Précision (Q)"), "", 0.1f, 20, 1, logarithmic}, {"gain", L("Gain"), "dB", -20, 20, 0}})
    {
    }

    void process(float* left, float* right, int frames) override
    {
        m_filter.peak(value(frequency), value(q), value(gain));
        m_filter.process(left, right, frames);
    }

private:
    dsp::Biquad m_filter;
};

class Compressor final : public Plugin {
public:
    enum { threshold, ratio, attack, release, makeup };

    Compressor()
        : Plugin({{"threshold", L("Seuil"), "dB", -60, 0, -20}, {"ratio", L("Taux"), ": 1", 1, 20, 3, logarithmic},
            {"attack", L("Attaque"), "ms", 0.5f, 100, 5, logarithmic},
            {"release", L("Relâchement"), "ms", 10, 1000, 120, logarithmic}, {"makeup", L("Gain de sortie"), "dB", 0, 24, 0}})
    {
    }

    void process(float* left, float* right, int frames) override
    {
        const float knee = gainOf(value(threshold));
        const float slope = 1 / value(ratio) - 1;
        const float rising = dsp::smoothing(value(attack) / 1000);
        const float falling = dsp::smoothing(value(release) / 1000);
        const float output = gainOf(value(makeup));
        for (int i = 0; i < frames; ++i) {
            m_peak = std::max({std::abs(left[i]), std::abs(right[i]), m_peak * (1 - falling)});
            m_level += rising * (m_peak - m_level);
            const float gain = m_level > knee ? output * std::pow(m_level / knee, slope) : output;
            left[i] *= gain;
            right[i] *= gain;
        }
    }

private:
    float m_peak = 0;
    float m_level = 0;
};

class PeakLimiter final : public Plugin {
public:
    enum { gain, ceiling, release };

    PeakLimiter()
        : Plugin({{"gain", L("Gain d'entrée"), "dB", -20, 20, 0}, {"ceiling", L("Plafond"), "dB", -20, 0, -1},
            {"release", L("Relâchement"), "ms", 10, 500, 80, logarithmic}})
    {
    }

    void process(float* left, float* right, int frames) override
    {
        const float input = gainOf(value(gain));
        for (float* side : {left, right})
            std::transform(side, side + frames, side, [input](float sample) { return sample * input; });
        m_limiter.configure(gainOf(value(ceiling)), value(release) / 1000);
        m_limiter.process(left, right, frames);
    }

private:
    dsp::Limiter m_limiter;
};

class Reverberation final : public Plugin {
public:
    enum { decay, damping, mix };

    Reverberation()
        : Plugin({{"decay", L("Durée"), "s", 0.2f, 10, 1.2f, logarithmic}, {"damping", L("Douceur"), "%", 0, 100, 45},
            {"mix", L("Dosage"), "%", 0, 100, 20}})
    {
    }

    void process(float* left, float* right, int frames) override
    {
        m_reverb.configure(value(decay), value(damping) / 100, value(mix) / 100);
        m_reverb.process(left, right, frames);
    }

private:
    dsp::Reverb m_reverb;
};

class VoiceIsolation final : public Plugin {
public:
    enum { amount };

    VoiceIsolation()
        : Plugin({{"amount", L("Dosage"), "%", 0, 100, 100}})
    {
    }

    void process(float* left, float* right, int frames) override
    {
        m_reducer.setAmount(value(amount));
        m_reducer.process(left, right, frames);
    }

private:
    NoiseReducer m_reducer;
};

template <typename Unit>
std::shared_ptr<Plugin> make()
{
    return std::make_shared<Unit>();
}

} // namespace

const std::vector<BuiltInUnit>& builtInUnits()
{
    static const std::vector<BuiltInUnit> units = {
        {"AUHipass", "Coupe-bas", make<HighPass>},
        {"AUParametricEQ", "Égaliseur paramétrique", make<ParametricEQ>},
        {"AUDynamicsProcessor", "Compresseur", make<Compressor>},
        {"AUPeakLimiter", "Limiteur", make<PeakLimiter>},
        {"AUReverb2", "Réverbe", make<Reverberation>},
        {"AUSoundIsolation", "Isolation de la voix", make<VoiceIsolation>},
    };
    return units;
}

} // namespace vellmore
