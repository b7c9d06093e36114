#include "platform/media/Muxer.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace vellmore::media {
namespace {

// A track that falls silent holds the others back for no longer than this (microseconds).
constexpr std::int64_t interleavingPatience = 1'500'000;
constexpr int fileBufferBytes = 256 * 1024;

int writeToFile(void* descriptor, std::uint8_t* bytes, int count)
{
    for (int done = 0; done < count;) {
        const ssize_t written = ::write(*static_cast<int*>(descriptor), bytes + done, std::size_t(count - done));
        if (written < 0 && errno != EINTR)
            return AVERROR(errno);
        done += int(std::max<ssize_t>(written, 0));
    }
    return count;
}

std::int64_t seekInFile(void* descriptor, std::int64_t offset, int whence)
{
    if (whence & AVSEEK_SIZE)
        return AVERROR(ENOSYS); // FFmpeg then seeks to the end by itself
    const off_t position = ::lseek(*static_cast<int*>(descriptor), offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
}

} // namespace

Muxer::Muxer(const char* container)
{
    AVFormatContext* context = nullptr;
    require(avformat_alloc_output_context2(&context, nullptr, container, nullptr));
    m_context.reset(context);
    m_context->max_interleave_delta = interleavingPatience;
    m_context->flush_packets = 1;
}

int Muxer::addTrack(const TrackFormat& format, bool enabled, const QString& name)
{
    AVStream* stream = allocated(avformat_new_stream(m_context.get(), nullptr));
    require(avcodec_parameters_copy(stream->codecpar, format.parameters.get()));
    // Many players and editors only open HEVC under this tag.
    stream->codecpar->codec_tag = format.parameters->codec_id == AV_CODEC_ID_HEVC ? MKTAG('h', 'v', 'c', '1') : 0;
    stream->time_base = format.timeBase;
    stream->avg_frame_rate = format.frameRate;
    stream->disposition = enabled ? AV_DISPOSITION_DEFAULT : 0;
    if (!name.isEmpty()) {
        for (const char* field : {"title", "handler_name"})
            av_dict_set(&stream->metadata, field, name.toUtf8().constData(), 0);
        av_dict_set(&stream->metadata, "language", "und", 0);
    }
    m_timeBases.push_back(format.timeBase);
    return stream->index;
}

void Muxer::start(AVIOContext* output, OptionList& options, const QString& fileName)
{
    m_context->pb = output;
    if (!fileName.isEmpty())
        m_context->url = av_strdup(("file:" + QFile::encodeName(fileName)).constData());
    require(avformat_write_header(m_context.get(), options.get()));
    avio_flush(output);
    require(output->error);
}

void Muxer::write(int track, PacketPtr packet)
{
    // A movie has one set of headers for good; after a change it lives on those inside the key frames.
    if (m_context->oformat != av_guess_format("flv", nullptr, nullptr))
        av_packet_free_side_data(packet.get());
    packet->stream_index = track;
    av_packet_rescale_ts(packet.get(), m_timeBases[track], m_context->streams[track]->time_base);
    require(av_interleaved_write_frame(m_context.get(), packet.get()));
}

void Muxer::finish()
{
    require(av_write_trailer(m_context.get()));
}

OutputFile::OutputFile(const QString& path, Naming naming)
    : m_path(path)
{
    if (naming == Naming::onRequest) {
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        m_descriptor = ::open(folder.constData(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
        // Older kernels take the flag for O_DIRECTORY and say EISDIR.
        m_named = m_descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR);
    }
    if (m_named)
        m_descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_descriptor < 0)
        require(AVERROR(errno));
    auto* buffer = static_cast<unsigned char*>(av_malloc(fileBufferBytes));
    if (buffer)
        m_io = avio_alloc_context(buffer, fileBufferBytes, 1, &m_descriptor, nullptr, writeToFile, seekInFile);
    if (!m_io) {
        av_free(buffer);
        ::close(m_descriptor);
        require(AVERROR(ENOMEM));
    }
}

OutputFile::~OutputFile()
{
    av_free(m_io->buffer);
    avio_context_free(&m_io);
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

void OutputFile::checkpoint()
{
    avio_flush(m_io);
    require(m_io->error);
    const std::int64_t position = avio_tell(m_io);
    if (position > m_checkpoint)
        ::sync_file_range(m_descriptor, m_checkpoint, position - m_checkpoint, SYNC_FILE_RANGE_WRITE);
    m_checkpoint = position;
}

void OutputFile::rollBack()
{
    // Should this fail too, players stop at the torn end by themselves.
    [[maybe_unused]] const int result = ::ftruncate(m_descriptor, m_checkpoint);
}

void OutputFile::close()
{
    avio_flush(m_io);
    require(m_io->error);
    if (::close(std::exchange(m_descriptor, -1)) < 0)
        require(AVERROR(errno));
}

void OutputFile::giveName()
{
    if (m_named)
        return;
    // Linking a descriptor itself takes a privilege; its entry under /proc does not.
    const QByteArray source = "/proc/self/fd/" + QByteArray::number(m_descriptor);
    const QByteArray target = QFile::encodeName(m_path);
    while (::linkat(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) < 0) {
        if (errno != EEXIST || ::unlink(target.constData()) < 0)
            require(AVERROR(errno));
    }
    m_named = true;
}

} // namespace vellmore::media
