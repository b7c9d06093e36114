#include "recording/VirtualMic.h"

#include "base/Log.h"
#include "platform/devices/VirtualDevices.h"

#include <algorithm>

namespace vellmore {
namespace {

constexpr int channels = AudioBlock::channels;
constexpr const char* feedName = "vellmore-live-audio-feed";

} // namespace

void MicQueue::push(std::span<const float> interleaved)
{
    // Only the newest maxBacklog frames can be kept, of the block as of the queue.
    const int given = int(interleaved.size() / channels);
    const int frames = std::min(given, maxBacklog);
    const float* samples = interleaved.data() + std::size_t(given - frames) * channels;
    const std::scoped_lock lock(m_lock);
    if (const int excess = m_count + frames - maxBacklog; excess > 0) {
        m_start = (m_start + excess) % maxBacklog;
        m_count -= excess;
    }
    int end = (m_start + m_count) % maxBacklog;
    for (int i = 0; i < frames; ++i) {
        m_samples[2 * end] = samples[2 * i];
        m_samples[2 * end + 1] = samples[2 * i + 1];
        end = end + 1 == maxBacklog ? 0 : end + 1;
    }
    m_count += frames;
    m_isPlaying = m_isPlaying || m_count >= cushion;
}

void MicQueue::play(std::span<float> interleaved)
{
    const int frames = int(interleaved.size() / channels);
    int taken = 0;
    {
        const std::scoped_lock lock(m_lock);
        if (m_isPlaying) {
            taken = std::min(m_count, frames);
            for (int i = 0; i < taken; ++i) {
                const int at = (m_start + i) % maxBacklog;
                interleaved[2 * i] = m_samples[2 * at];
                interleaved[2 * i + 1] = m_samples[2 * at + 1];
            }
            m_start = (m_start + taken) % maxBacklog;
            m_count -= taken;
            m_isPlaying = taken == frames;
        }
    }
    std::fill(interleaved.begin() + std::ptrdiff_t(taken) * channels, interleaved.end(), 0.f);
}

void MicQueue::clear()
{
    const std::scoped_lock lock(m_lock);
    m_start = m_count = 0;
    m_isPlaying = false;
}

int MicQueue::backlog() const
{
    const std::scoped_lock lock(m_lock);
    return m_count;
}

VirtualMic::VirtualMic() = default;

VirtualMic::~VirtualMic()
{
    stop();
}

std::optional<uint32_t> VirtualMic::deviceID()
{
    const std::shared_ptr<const pipewire::Graph> graph = pipewire::Connection::shared().graph();
    if (const pipewire::Node* node = graph->nodeNamed(deviceUID))
        return node->id;
    return {};
}

bool VirtualMic::isBeingRead()
{
    const std::shared_ptr<const pipewire::Graph> graph = pipewire::Connection::shared().graph();
    const pipewire::Node* node = graph->nodeNamed(deviceUID);
    return node && pipewire::isReadByOthers(*graph, *node);
}

bool VirtualMic::isRunning() const
{
    return m_isRunning;
}

bool VirtualMic::start()
{
    const std::scoped_lock lock(m_lock);
    if (m_feed)
        return true;
    if (!isInstalled())
        return false;
    m_queue.clear();
    auto feed =
        std::make_unique<pipewire::NodeFeed>(feedName, deviceUID, [queue = &m_queue](std::span<float> out) { queue->play(out); });
    if (!feed->isOpen()) {
        appendLog("audio-debug.log", "VirtualMic: could not start: PipeWire refused the stream");
        return false;
    }
    m_feed = std::move(feed);
    m_isRunning = true;
    return true;
}

void VirtualMic::stop()
{
    const std::scoped_lock lock(m_lock);
    m_isRunning = false;
    // The real-time thread takes only the queue's lock, so the stream may go while this one is held.
    m_feed.reset();
    m_queue.clear();
}

void VirtualMic::push(const Sound& block)
{
    if (block && m_isRunning)
        m_queue.push(block->samples());
}

} // namespace vellmore
