#include "platform/media/SegmentWriter.h"

#include "platform/media/AudioEncoder.h"
#include "platform/media/Muxer.h"
#include "platform/media/VideoEncoder.h"
#include "platform/media/YuvPicture.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>

namespace vellmore::media {
namespace {

constexpr int videoTrack = 0;
constexpr int soundTrack = 1;
// Sound is filed as it comes, so up to this much of it may lie in the segment before that of its picture.
constexpr double soundLead = 2;
// About ten seconds of sound may wait for the next picture.
constexpr std::size_t maxWaitingSound = 500;

double secondsOf(std::int64_t ticks, AVRational timeBase)
{
    return double(ticks) * av_q2d(timeBase);
}

std::int64_t toTicks(double seconds, AVRational timeBase)
{
    return std::llround(seconds / av_q2d(timeBase));
}

// The segment being written. Each of its tracks is stamped from zero; `Segment` remembers where they belong.
class OpenSegment {
public:
    OpenSegment(const QString& path, const TrackFormat& video, const TrackFormat& sound)
        : m_timeBases{video.timeBase, sound.timeBase}
    {
        m_segment->path = path;
        m_segment->complete = true;
        attempt([&] {
            m_muxer.addTrack(video);
            m_muxer.addTrack(sound);
            OptionList options;
            options.set("use_editlist", "0");
            m_muxer.start(m_file.emplace(path).io(), options);
        });
    }

    void write(int track, PacketPtr packet)
    {
        if (!m_firstPts[track]) {
            m_firstPts[track] = packet->pts;
            (track == videoTrack ? m_segment->start : m_segment->soundStart) = secondsOf(packet->pts, m_timeBases[track]);
        }
        if (track == videoTrack)
            m_segment->end = secondsOf(packet->pts + packet->duration, m_timeBases[track]);
        packet->dts = packet->pts -= *m_firstPts[track];
        ++m_segment->packets;
        attempt([&] { m_muxer.write(track, std::move(packet)); });
    }

    double start() const { return m_segment->start; }

    SegmentPtr finish()
    {
        attempt([&] {
            m_muxer.finish();
            m_file->close();
        });
        if (!m_segment->complete)
            QFile::remove(m_segment->path); // the disk may well be full
        return m_segment;
    }

private:
    void attempt(const std::function<void()>& step)
    {
        try {
            if (m_segment->complete)
                step();
        } catch (const EncodingError&) {
            m_segment->complete = false;
        }
    }

    std::shared_ptr<Segment> m_segment = std::make_shared<Segment>();
    std::optional<OutputFile> m_file;
    Muxer m_muxer{"mov"};
    std::array<AVRational, 2> m_timeBases;
    std::array<std::optional<std::int64_t>, 2> m_firstPts;
};

// Writes the packets that fall between two times, with the first of those times as the movie's zero.
class Joiner {
public:
    Joiner(const QString& path, double from, double to)
        : m_file(path)
        , m_from(from)
        , m_to(to)
    {
    }

    void describe(const std::vector<SegmentPtr>& segments)
    {
        std::optional<TrackFormat> sound;
        for (const SegmentPtr& segment : segments) {
            const MovieSource source(segment->path);
            if (segment == segments.front())
                m_muxer.addTrack(TrackFormat::of(*source.video));
            if (source.audio && !sound)
                sound = TrackFormat::of(*source.audio);
        }
        if (sound)
            m_muxer.addTrack(*sound);
        OptionList options;
        m_muxer.start(m_file.io(), options);
    }

    void copy(const Segment& segment)
    {
        MovieSource source(segment.path);
        int packets = 0;
        for (; PacketPtr packet = source.read(); ++packets) {
            const bool isVideo = packet->stream_index == source.video->index;
            const AVRational timeBase = (isVideo ? source.video : source.audio)->time_base;
            packet->pts += toTicks(isVideo ? segment.start : segment.soundStart, timeBase) - toTicks(m_from, timeBase);
            packet->dts = packet->pts;
            if (isVideo)
                copyPicture(std::move(packet));
            else if (packet->pts + packet->duration > 0 && packet->pts + packet->duration <= toTicks(m_to - m_from, timeBase))
                m_muxer.write(soundTrack, std::move(packet));
        }
        if (packets != segment.packets)
            require(AVERROR_INVALIDDATA);
    }

    void finish()
    {
        m_muxer.finish();
        m_file.close();
    }

private:
    // The pictures since the last key frame before zero are needed to decode; the movie's edit list hides them.
    void copyPicture(PacketPtr packet)
    {
        if (packet->pts <= 0) {
            if (packet->flags & AV_PKT_FLAG_KEY)
                m_leadIn.clear();
            const bool reachesZero = packet->pts + packet->duration > 0;
            m_leadIn.push_back(std::move(packet));
            if (!reachesZero)
                return;
        }
        for (PacketPtr& early : std::exchange(m_leadIn, {}))
            m_muxer.write(videoTrack, std::move(early));
        if (packet)
            m_muxer.write(videoTrack, std::move(packet));
    }

    OutputFile m_file;
    Muxer m_muxer{"mov"};
    double m_from;
    double m_to;
    std::vector<PacketPtr> m_leadIn;
};

} // namespace

Segment::~Segment()
{
    QFile::remove(path);
}

class SegmentWriter::Parts {
public:
    explicit Parts(Settings settings)
        : m_settings(std::move(settings))
        , m_video(m_settings.video, [this](PacketPtr packet) { filePicture(std::move(packet)); })
        , m_sound(m_settings.soundBitRate, [this](PacketPtr packet) { fileSound(std::move(packet)); })
    {
    }

    void writeVideo(const Frame& frame)
    {
        if (!m_origin)
            m_origin = frame->time;
        m_video.encode(sharedYuvPicture(frame, m_video.size()), toSeconds(frame->time - *m_origin));
    }

    void writeSound(const AudioBlock& block, HostTime time)
    {
        if (m_origin && time >= *m_origin)
            m_sound.encode(block, toSeconds(time - *m_origin));
    }

    void cut()
    {
        m_video.drain();
        closeSegment();
    }

private:
    void filePicture(PacketPtr packet)
    {
        const double middle = secondsOf(packet->pts + packet->duration / 2, videoTimeBase);
        if (m_open && (packet->flags & AV_PKT_FLAG_KEY) && middle - m_open->start() >= m_settings.segmentSeconds)
            closeSegment();
        if (!m_open)
            m_open.emplace(m_settings.nextPath(), m_video.format(), m_sound.format());
        m_open->write(videoTrack, std::move(packet));
        for (PacketPtr& sound : std::exchange(m_waitingSound, {}))
            m_open->write(soundTrack, std::move(sound));
    }

    void fileSound(PacketPtr packet)
    {
        if (m_open)
            return m_open->write(soundTrack, std::move(packet));
        if (m_waitingSound.size() == maxWaitingSound)
            m_waitingSound.pop_front();
        m_waitingSound.push_back(std::move(packet));
    }

    void closeSegment()
    {
        if (!m_open)
            return;
        SegmentPtr segment = m_open->finish();
        m_open.reset();
        m_settings.onSegment(std::move(segment));
    }

    Settings m_settings;
    VideoEncoder m_video;
    AudioEncoder m_sound;
    std::optional<HostTime> m_origin;
    std::optional<OpenSegment> m_open;
    std::deque<PacketPtr> m_waitingSound;
};

SegmentWriter::SegmentWriter(Settings settings)
    : m_parts(std::make_unique<Parts>(std::move(settings)))
{
}

SegmentWriter::~SegmentWriter() = default;

void SegmentWriter::writeVideo(const Frame& frame)
{
    m_parts->writeVideo(frame);
}

void SegmentWriter::writeSound(const AudioBlock& block, HostTime time)
{
    m_parts->writeSound(block, time);
}

void SegmentWriter::cut()
{
    m_parts->cut();
}

void joinSegments(const std::vector<SegmentPtr>& segments, double seconds, const QString& path)
{
    if (segments.empty())
        require(AVERROR(ENODATA));
    const double to = segments.back()->end;
    const double from = std::max(segments.front()->start, to - seconds);
    std::vector<SegmentPtr> needed;
    for (const SegmentPtr& segment : segments) {
        if (!segment->complete && segment->end > from)
            require(AVERROR(ENODATA));
        if (segment->complete && segment->end > from - soundLead)
            needed.push_back(segment);
    }
    try {
        Joiner joiner(path, from, to);
        joiner.describe(needed);
        for (const SegmentPtr& segment : needed)
            joiner.copy(*segment);
        joiner.finish();
    } catch (const EncodingError&) {
        QFile::remove(path);
        throw;
    }
}

} // namespace vellmore::media
