#include "platform/media/RtmpPublisher.h"

#include "base/SerialQueue.h"
#include "platform/media/AdaptiveBitRate.h"
#include "platform/media/AudioEncoder.h"
#include "platform/media/Muxer.h"
#include "platform/media/VideoEncoder.h"
#include "platform/media/YuvPicture.h"

#include <QFile>
#include <QUrl>

#include <atomic>
#include <limits>

namespace vellmore::media {
namespace {

constexpr int videoTrack = 0;
constexpr int soundTrack = 1;
constexpr std::size_t maxWaitingBlocks = 200;
// The link is congested when a packet has waited this long for its turn.
constexpr HostTime congestionDelay = hostTicksPerSecond / 2;
// The rate is measured over a whole key-frame interval, or it would jump with every key frame.
constexpr HostTime rateWindow = 2 * hostTicksPerSecond;
constexpr HostTime never = std::numeric_limits<HostTime>::max();

struct Address {
    QByteArray url;
    QByteArray application;
};

std::optional<Address> parseAddress(const QString& server)
{
    QUrl url(server);
    if (!url.isValid() || url.host().isEmpty() || (url.scheme() != "rtmp" && url.scheme() != "rtmps"))
        return std::nullopt;
    url = url.adjusted(QUrl::StripTrailingSlash | QUrl::RemoveFragment);
    QString application = url.path(QUrl::FullyEncoded).mid(1);
    if (url.hasQuery())
        application += '?' + url.query(QUrl::FullyEncoded);
    return Address{url.toEncoded(), application.toUtf8()};
}

struct WaitingBlock {
    Sound block;
    HostTime time = 0;
};

struct WaitingPacket {
    int track = 0;
    PacketPtr packet;
    HostTime since = 0;
};

struct SentBytes {
    HostTime time = 0;
    std::int64_t count = 0;
};

struct IoCloser {
    void operator()(AVIOContext* io) const { avio_close(io); }
};

} // namespace

// Frames and blocks wait for the encoding thread, its packets wait for the sending thread. When the link is slow, encoding
// pauses and frames are dropped before it: a dropped packet would spoil the picture until the next key frame.
class RtmpPublisher::Connection {
public:
    explicit Connection(Settings settings)
        : m_settings(std::move(settings))
        , m_backlogLimit((m_settings.video.bitRate + m_settings.soundBitRate) / 8) // one second
    {
    }

    std::optional<Refusal> connect()
    {
        const auto address = parseAddress(m_settings.server);
        if (!address)
            return Refusal::unusableAddress;
        allow(m_settings.link.connectSeconds);
        try {
            open(*address);
            startStream();
        } catch (const EncodingError&) {
            const bool timedOut = hostTime() >= m_deadline;
            release();
            return timedOut ? Refusal::timedOut : Refusal::other;
        }
        const std::lock_guard lock(m_mutex);
        m_connectedAt = hostTime();
        m_publishing = !m_interrupted;
        return std::nullopt;
    }

    void transmit()
    {
        std::thread encoding([this] { encodeUntilEnd(); });
        try {
            while (auto waiting = nextPacket())
                send(std::move(*waiting));
            allow(m_settings.link.closeSeconds);
            m_muxer->finish();
        } catch (const EncodingError&) {
            m_deadline = 0; // the connection is lost: there is nobody to take leave of
        }
        end();
        encoding.join();
        release();
    }

    void interrupt()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_interrupted = true;
            // A running stream gets a moment to tell the platform that it is over.
            const HostTime grace = m_publishing ? toHostTicks(m_settings.link.closeSeconds) : 0;
            m_abandonAt = std::min(m_abandonAt.load(), hostTime() + grace);
        }
        end();
    }

    bool push(Frame frame)
    {
        Frame dropped; // released outside the lock
        const std::lock_guard lock(m_mutex);
        if (!m_publishing)
            return true;
        if (!m_origin)
            m_origin = frame->time;
        if (m_frames.size() >= std::size_t(m_settings.video.fps)) {
            dropped = std::move(m_frames.front());
            m_frames.pop_front();
        }
        m_frames.push_back(std::move(frame));
        m_encodable.notify_one();
        return !dropped;
    }

    void push(Sound block, HostTime time)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_publishing || !m_origin || time < *m_origin)
            return;
        if (m_blocks.size() >= maxWaitingBlocks)
            m_blocks.pop_front();
        m_blocks.push_back({std::move(block), time});
        m_encodable.notify_one();
    }

    Report report() const
    {
        const std::lock_guard lock(m_mutex);
        if (!m_publishing)
            return {};
        const HostTime now = hostTime();
        std::int64_t bytes = 0;
        for (const SentBytes& sent : m_sent)
            bytes += now - sent.time < rateWindow ? sent.count : 0;
        const double seconds = toSeconds(std::clamp(now - m_connectedAt, hostTicksPerSecond, rateWindow));
        return {std::int64_t(double(bytes) / seconds), !m_packets.empty() && now - m_packets.front().since > congestionDelay};
    }

private:
    void allow(double seconds) { m_deadline = hostTime() + toHostTicks(seconds); }

    // FFmpeg asks this ten times a second while it waits for the network.
    static int isOutOfTime(void* connection)
    {
        const auto& self = *static_cast<Connection*>(connection);
        return hostTime() >= std::min(self.m_deadline.load(), self.m_abandonAt.load());
    }

    void open(const Address& address)
    {
        silenceLibraryLog();
        OptionList options;
        options.set("rtmp_app", address.application.toStdString());
        options.set("rtmp_playpath", m_settings.key.toStdString()); // and so never part of an address
        options.set("tls_verify", "1");
        if (!m_settings.link.trustedCertificates.isEmpty())
            options.set("ca_file", QFile::encodeName(m_settings.link.trustedCertificates).toStdString());
        const AVIOInterruptCB interruption{isOutOfTime, this};
        AVIOContext* io = nullptr;
        require(avio_open2(&io, address.url.constData(), AVIO_FLAG_WRITE, &interruption, options.get()));
        m_io.reset(io);
    }

    void startStream()
    {
        m_video.emplace(m_settings.video, sinkFor(videoTrack));
        m_sound.emplace(m_settings.soundBitRate, sinkFor(soundTrack));
        m_muxer.emplace("flv");
        m_muxer->addTrack(m_video->format());
        m_muxer->addTrack(m_sound->format());
        OptionList options;
        options.set("flvflags", "no_duration_filesize");
        m_muxer->start(m_io.get(), options);
    }

    PacketSink sinkFor(int track)
    {
        return [this, track](PacketPtr packet) {
            const std::lock_guard lock(m_mutex);
            m_backlog += packet->size;
            m_packets.push_back({track, std::move(packet), hostTime()});
            m_sendable.notify_one();
        };
    }

    void encodeUntilEnd()
    {
        nameThisThread("korvi.encode");
        AdaptiveBitRate strategy(m_settings.video.bitRate, m_settings.soundBitRate);
        HostTime nextReport = hostTime() + hostTicksPerSecond;
        try {
            while (encodeWaiting()) {
                if (!m_settings.adaptive || hostTime() < nextReport)
                    continue;
                nextReport = hostTime() + hostTicksPerSecond;
                const Report link = report();
                m_video->setBitRate(strategy.update({link.congested, link.bytesPerSecond * 8}));
            }
        } catch (const EncodingError&) {
            end(); // the next connection gets fresh encoders
        }
    }

    // False once the stream has ended.
    bool encodeWaiting()
    {
        std::unique_lock lock(m_mutex);
        const auto framesMayGo = [this] { return !m_frames.empty() && m_backlog < m_backlogLimit; };
        const auto soundMayGo = [this] { return !m_blocks.empty() && m_backlog < 2 * m_backlogLimit; }; // sound gives way last
        m_encodable.wait_for(
            lock, std::chrono::milliseconds(250), [&] { return !m_publishing || framesMayGo() || soundMayGo(); });
        if (!m_publishing)
            return false;
        std::deque<WaitingBlock> blocks;
        if (soundMayGo())
            blocks.swap(m_blocks);
        Frame frame;
        if (framesMayGo()) {
            frame = std::move(m_frames.front());
            m_frames.pop_front();
        }
        const HostTime origin = m_origin.value_or(0);
        lock.unlock();

        for (const WaitingBlock& waiting : blocks)
            m_sound->encode(*waiting.block, toSeconds(waiting.time - origin));
        if (frame)
            m_video->encode(sharedYuvPicture(frame, m_video->size()), toSeconds(frame->time - origin));
        return true;
    }

    // Nothing once the stream has ended.
    std::optional<WaitingPacket> nextPacket()
    {
        std::unique_lock lock(m_mutex);
        m_sendable.wait(lock, [this] { return !m_publishing || !m_packets.empty(); });
        if (!m_publishing)
            return std::nullopt;
        WaitingPacket waiting = std::move(m_packets.front());
        m_packets.pop_front();
        if (std::exchange(m_backlog, m_backlog - waiting.packet->size) >= m_backlogLimit)
            m_encodable.notify_one();
        return waiting;
    }

    void send(WaitingPacket waiting)
    {
        allow(m_settings.link.stallSeconds);
        const std::int64_t before = avio_tell(m_io.get());
        m_muxer->write(waiting.track, std::move(waiting.packet));
        const SentBytes sent{hostTime(), avio_tell(m_io.get()) - before};
        const std::lock_guard lock(m_mutex);
        m_sent.push_back(sent);
        while (sent.time - m_sent.front().time > rateWindow)
            m_sent.pop_front();
    }

    void end()
    {
        std::deque<Frame> unsent; // released outside the lock
        const std::lock_guard lock(m_mutex);
        m_publishing = false;
        unsent.swap(m_frames);
        m_encodable.notify_one();
        m_sendable.notify_one();
    }

    void release()
    {
        m_muxer.reset();
        m_io.reset();
        m_video.reset();
        m_sound.reset();
    }

    const Settings m_settings;
    const std::int64_t m_backlogLimit;
    std::atomic<HostTime> m_deadline = never; // of the network call under way
    std::atomic<HostTime> m_abandonAt = never;

    mutable std::mutex m_mutex; // guards this group, and is never held while encoding or sending
    std::condition_variable m_encodable;
    std::condition_variable m_sendable;
    bool m_publishing = false;
    bool m_interrupted = false;
    HostTime m_connectedAt = 0;
    std::optional<HostTime> m_origin; // the time of the first frame
    std::deque<Frame> m_frames;
    std::deque<WaitingBlock> m_blocks;
    std::deque<WaitingPacket> m_packets;
    std::int64_t m_backlog = 0; // bytes in m_packets
    std::deque<SentBytes> m_sent;

    std::optional<VideoEncoder> m_video;
    std::optional<AudioEncoder> m_sound;
    std::unique_ptr<AVIOContext, IoCloser> m_io;
    std::optional<Muxer> m_muxer;
};

RtmpPublisher::RtmpPublisher(Settings settings)
    : m_connection(std::make_unique<Connection>(std::move(settings)))
{
}

RtmpPublisher::~RtmpPublisher() = default;

std::optional<RtmpPublisher::Refusal> RtmpPublisher::connect()
{
    return m_connection->connect();
}

void RtmpPublisher::transmit()
{
    m_connection->transmit();
}

void RtmpPublisher::interrupt()
{
    m_connection->interrupt();
}

bool RtmpPublisher::push(Frame frame)
{
    return m_connection->push(std::move(frame));
}

void RtmpPublisher::push(Sound block, HostTime time)
{
    m_connection->push(std::move(block), time);
}

RtmpPublisher::Report RtmpPublisher::report() const
{
    return m_connection->report();
}

} // namespace vellmore::media
