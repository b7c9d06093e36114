#include "recording/ReplayBuffer.h"

#include "base/AppPaths.h"
#include "base/Uuid.h"
#include "platform/media/SegmentWriter.h"

#include <QDir>

namespace vellmore {
namespace {

constexpr double segmentSeconds = 5;
constexpr std::size_t keptSegments = 8;
constexpr int videoBitRate = 10'000'000;
constexpr int soundBitRate = 256'000;
constexpr int maxPendingFrames = 8;
constexpr std::size_t maxPendingJobs = 1000;

bool exportMovie(const std::vector<media::SegmentPtr>& segments, const QString& path)
{
    try {
        media::joinSegments(segments, ReplayBuffer::keepSeconds, path);
        return true;
    } catch (const media::EncodingError&) {
        return false;
    }
}

} // namespace

ReplayBuffer::ReplayBuffer(const QString& folderName)
    : m_folder(AppPaths::support() + '/' + folderName)
{
    QDir(m_folder).removeRecursively();
    QDir().mkpath(m_folder);
}

ReplayBuffer::~ReplayBuffer() = default;

void ReplayBuffer::start(CanvasFormat format, int fps)
{
    m_queue.post([=, this] {
        if (m_format != format || m_fps != fps)
            forgetAll(); // unlike segments could not be joined
        m_format = format;
        m_fps = fps;
    });
    m_isRunning = true;
}

void ReplayBuffer::stop()
{
    m_isRunning = false;
    m_queue.post([this] {
        m_format.reset();
        forgetAll();
    });
}

void ReplayBuffer::append(const Frame& video)
{
    if (!m_isRunning || m_pendingFrames >= maxPendingFrames)
        return;
    ++m_pendingFrames;
    m_queue.post([this, video] {
        if (m_format && !m_writer)
            openWriter();
        write([&](media::SegmentWriter& writer) { writer.writeVideo(video); });
        --m_pendingFrames;
    });
}

void ReplayBuffer::append(const Sound& audio, HostTime time)
{
    if (!m_isRunning)
        return;
    // A block that finds the queue full becomes silence.
    (void)m_queue.tryPost(
        maxPendingJobs, [=, this] { write([&](media::SegmentWriter& writer) { writer.writeSound(*audio, time); }); });
}

void ReplayBuffer::save(const QString& path, std::function<void(bool)> completion)
{
    m_queue.post([=, this] {
        write([](media::SegmentWriter& writer) { writer.cut(); });
        // The copy of the list keeps its files, whatever the buffer does meanwhile.
        m_exportQueue.post([=, segments = m_finished] { completion(exportMovie(segments, path)); });
    });
}

void ReplayBuffer::write(const std::function<void(media::SegmentWriter&)>& step)
{
    try {
        if (m_writer)
            step(*m_writer);
    } catch (const media::EncodingError&) {
        forgetAll(); // the next frame starts afresh
    }
}

void ReplayBuffer::openWriter()
{
    try {
        m_writer = std::make_unique<media::SegmentWriter>(media::SegmentWriter::Settings{
            .video = {.size = canvasSize(*m_format), .fps = m_fps, .bitRate = videoBitRate, .keyFrameSeconds = 1},
            .soundBitRate = soundBitRate,
            .segmentSeconds = segmentSeconds,
            .nextPath = [this] { return m_folder + '/' + Uuid::create().toString() + ".mov"; },
            .onSegment = [this](media::SegmentPtr segment) { keep(std::move(segment)); }});
    } catch (const media::EncodingError&) {
        // The next frame tries again; until then a save says that there is nothing.
    }
}

void ReplayBuffer::keep(media::SegmentPtr segment)
{
    m_finished.push_back(std::move(segment));
    // Every save cuts a segment short, so after several saves it takes more of them to cover a replay.
    while (m_finished.size() > keptSegments && m_finished.back()->end - m_finished[1]->start >= keepSeconds)
        m_finished.erase(m_finished.begin());
}

void ReplayBuffer::forgetAll()
{
    m_writer.reset();
    m_finished.clear();
}

} // namespace vellmore
