// Plays the program sound into « Vellmore Live Audio », the virtual microphone that other programs (a call, another
// streaming program) can choose. Its node is made by AudioDriverInstaller; this only finds it by name and feeds it.
//
// push() runs on the bus's thread, the queue is played on PipeWire's real-time thread, the rest runs on the main thread.
#pragma once

#include "base/AudioBlock.h"

#include <array>
#include <atomic>
#include <mutex>

namespace vellmore {

namespace pipewire {
class NodeFeed;
}

// The program sound that waits for the device: at most 60 ms of it, the newest. Any thread; one lock, held only to copy
// into the queue, out of it, or to trim it.
class MicQueue {
public:
    static constexpr int maxBacklog = AudioBlock::sampleRate * 6 / 100;
    // After running dry, sound waits until this much of it is queued, so that the reader's next cycles find it whole.
    static constexpr int cushion = AudioBlock::sampleRate * 4 / 100;

    // Interleaved stereo. The oldest frames beyond the backlog are dropped.
    void push(std::span<const float> interleaved);
    // Fills interleaved stereo from the queue, then with silence for what the queue lacks.
    void play(std::span<float> interleaved);
    void clear();
    // Frames waiting, per channel.
    int backlog() const;

private:
    mutable std::mutex m_lock;
    std::array<float, 2 * maxBacklog> m_samples = {}; // oldest first, from m_start, wrapping around
    int m_start = 0;
    int m_count = 0;
    bool m_isPlaying = false; // false until the cushion is queued
};

class VirtualMic {
public:
    static inline const std::string deviceUID = "VellmoreLiveAudio_UID";

    VirtualMic();
    ~VirtualMic();

    // The node of the device in PipeWire's graph, when there is one.
    static std::optional<uint32_t> deviceID();
    static bool isInstalled() { return deviceID().has_value(); }
    // A program other than the studio takes sound from the device.
    static bool isBeingRead();

    bool isRunning() const;
    // True when running afterwards. False when the device is missing or PipeWire refuses the stream.
    bool start();
    // Stops feeding the device and empties the queue.
    void stop();

    // One block of the program: queued while the microphone runs, else discarded.
    void push(const Sound& block);
    const MicQueue& queue() const { return m_queue; }

private:
    mutable std::mutex m_lock; // guards m_feed
    std::unique_ptr<pipewire::NodeFeed> m_feed;
    std::atomic<bool> m_isRunning = false;
    MicQueue m_queue;
};

} // namespace vellmore
