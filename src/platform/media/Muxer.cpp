#include "platform/media/Muxer.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <span>

#include <fcntl.h>
#include <unistd.h>

namespace vellmore::media {
namespace {

// A track that falls silent holds the others back for no longer than this (microseconds).
constexpr std::int64_t interleavingPatience = 1'500'000;
constexpr int fileBufferBytes = 256 * 1024;

int writeAll(int descriptor, const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t done = 0; done < count;) {
        const ssize_t written = ::write(descriptor, bytes + done, count - done);
        if (written < 0 && errno != EINTR)
            return AVERROR(errno);
        done += std::size_t(std::max<ssize_t>(written, 0));
    }
    return 0;
}

using BoxType = std::array<char, 4>;
constexpr BoxType fragmentHeader{'m', 'o', 'o', 'f'}, samples{'m', 'd', 'a', 't'}, freeSpace{'f', 'r', 'e', 'e'};
constexpr std::size_t boxTypeOffset = 4;

std::uint64_t bigEndian(std::span<const std::uint8_t> bytes)
{
    return std::accumulate(
        bytes.begin(), bytes.end(), std::uint64_t(0), [](std::uint64_t sum, std::uint8_t byte) { return sum << 8 | byte; });
}

// The size of the top-level box at the start of `bytes`, or 0 when they do not hold all of it.
std::size_t wholeBoxSize(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t header = 8, longHeader = 16;
    if (bytes.size() < header)
        return 0;
    std::uint64_t size = bigEndian(bytes.first(4));
    if (size == 1)
        size = bytes.size() < longHeader ? 0 : std::max(bigEndian(bytes.subspan(header, 8)), std::uint64_t(longHeader));
    else if (size == 0) // up to the end of the file
        size = bytes.size();
    return size >= header && size <= bytes.size() ? std::size_t(size) : 0;
}

BoxType typeOf(std::span<const std::uint8_t> box)
{
    BoxType type{};
    std::memcpy(type.data(), box.data() + boxTypeOffset, type.size());
    return type;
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

OutputFile::OutputFile(const QString& path, Naming naming, Reading reading)
    : m_path(path)
    , m_reading(reading)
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
        m_io = avio_alloc_context(buffer, fileBufferBytes, 1, this, nullptr, take, seek);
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

int OutputFile::take(void* file, std::uint8_t* bytes, int count)
{
    auto& self = *static_cast<OutputFile*>(file);
    if (self.m_reading == Reading::asWritten) {
        const int error = writeAll(self.m_descriptor, bytes, std::size_t(count));
        return error < 0 ? error : count;
    }
    self.m_held.insert(self.m_held.end(), bytes, bytes + count);
    return count;
}

std::int64_t OutputFile::seek(void* file, std::int64_t offset, int whence)
{
    auto& self = *static_cast<OutputFile*>(file);
    if (whence & AVSEEK_SIZE)
        return AVERROR(ENOSYS); // FFmpeg then seeks to the end by itself
    if (const int error = self.release(); error < 0)
        return error;
    const off_t position = ::lseek(self.m_descriptor, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
}

int OutputFile::release()
{
    std::vector<std::uint8_t> held = std::exchange(m_held, {});
    const off_t start = held.empty() ? 0 : ::lseek(m_descriptor, 0, SEEK_CUR);
    if (start < 0)
        return AVERROR(errno);
    // Where the type of a fragment header that says free space lies in the file.
    std::optional<off_t> hidden;
    const auto reveal = [&] {
        // Torn by a kill, the type becomes one that readers skip as well.
        const bool done = ::pwrite(m_descriptor, fragmentHeader.data(), fragmentHeader.size(), *std::exchange(hidden, {}))
            == ssize_t(fragmentHeader.size());
        return done ? 0 : AVERROR(errno);
    };
    for (std::size_t offset = 0; offset < held.size();) {
        const std::span rest = std::span(held).subspan(offset);
        const std::size_t boxSize = wholeBoxSize(rest);
        const std::size_t size = boxSize ? boxSize : rest.size(); // what is not a whole box goes as it is
        const std::optional<BoxType> type = boxSize ? std::optional(typeOf(rest)) : std::nullopt;
        if (hidden && type != samples) {
            if (const int error = reveal(); error < 0)
                return error;
        }
        if (type == fragmentHeader) {
            std::memcpy(rest.data() + boxTypeOffset, freeSpace.data(), freeSpace.size());
            hidden = start + off_t(offset + boxTypeOffset);
        }
        if (const int error = writeAll(m_descriptor, rest.data(), size); error < 0)
            return error;
        offset += size;
    }
    if (const int error = hidden ? reveal() : 0; error < 0)
        return error;
    held.clear();
    m_held = std::move(held); // keeps its room for the next fragment
    return 0;
}

void OutputFile::checkpoint()
{
    avio_flush(m_io);
    require(m_io->error);
    require(release());
    const std::int64_t position = avio_tell(m_io);
    if (position > m_checkpoint)
        ::sync_file_range(m_descriptor, m_checkpoint, position - m_checkpoint, SYNC_FILE_RANGE_WRITE);
    m_checkpoint = position;
}

void OutputFile::rollBack()
{
    m_held.clear();
    // Should this fail too, players stop at the torn end by themselves.
    [[maybe_unused]] const int result = ::ftruncate(m_descriptor, m_checkpoint);
}

void OutputFile::close()
{
    avio_flush(m_io);
    require(m_io->error);
    require(release());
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
