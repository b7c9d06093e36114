// The mix bus. It runs on a thread of its own, paced by the host clock and by none of its inputs, so it neither stops
// nor drifts whatever they do. Each input is placed by its time stamps. Every member may be called from any thread,
// except start(), stop() and setMonitoring(), which belong to the main thread.
#pragma once

#include "base/AudioBlock.h"

#include <array>

namespace vellmore {

class VoiceEffects;

class AudioMixer {
public:
    static constexpr int outputRate = AudioBlock::sampleRate;
    static constexpr int blockFrames = 480;
    // A block is mixed this long after its time stamp, so that every input has had time to bring its share.
    static constexpr HostTime latency = hostTicksPerSecond / 10;

    // One block by source, as each goes into the mix.
    struct Stems {
        Sound main, mic, music, calls, crowd;

        std::array<Sound, 5> all() const { return {main, mic, music, calls, crowd}; }
    };
    struct Peaks {
        float left = 0; // of the main track
        float right = 0;
        float mic = 0;
    };
    // Whether a track is open and has been sounding within the last moment.
    struct Activity {
        bool main = false;
        bool mic = false;
    };

    AudioMixer();
    ~AudioMixer();

    // Set these before start(). They run on the bus's thread, with no lock held; the program block is the handler's own.
    std::function<void(std::shared_ptr<AudioBlock>)> output;
    std::function<void(const Stems&)> stemsOutput;

    void start();
    // No handler runs once this has returned.
    void stop();
    // Mixes and delivers the block that begins at `time`: what the bus's thread does every `blockFrames`.
    void mixBlock(HostTime time);

    // The two tracks go through their effects on the calling thread. The microphone is made mono first.
    void pushMain(const Sound& sound);
    void pushMic(const Sound& sound);
    void pushMusic(const Sound& sound);
    void pushGuest(const Sound& sound);
    void pushParty(const Sound& sound);
    void pushCrowd(const Sound& sound);

    // The music has no gain here: the player applies its own, for the live and the headphones alike.
    void configureMain(double gainDB, bool muted);
    void configureMic(double gainDB, bool muted);
    void configureGuest(double gainDB, bool muted);
    void configureParty(double gainDB, bool muted);
    void configureCrowd(double gainDB, bool muted);
    void configureDucking(bool enabled, double amountDB, bool duckMain);
    // The player has itself lowered the music stamped from `time` on to `gain`. The deeper ducking counts, not both.
    void noteMusicDucking(float gain, HostTime time);

    // Track 1 is the main source; any other number is the microphone.
    VoiceEffects& effects(int track);
    // Plays a track in the headphones: with its effects, before its gain and mute.
    void setMonitoring(bool main, bool mic);
    void setStems(bool enabled);
    void playChime();

    // Each gives the peak since its last call: after the gain, before the mute.
    Peaks takePeaks();
    float takeMusicPeak();
    float takeGuestPeak();
    float takePartyPeak();
    float takeCrowdPeak();
    Activity activity() const;

private:
    struct Bus;
    std::unique_ptr<Bus> m_bus;
};

} // namespace vellmore
