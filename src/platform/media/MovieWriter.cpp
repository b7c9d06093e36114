#include "platform/media/MovieWriter.h"

#include "platform/media/AudioEncoder.h"
#include "platform/media/Muxer.h"
#include "platform/media/VideoEncoder.h"
#include "platform/media/YuvPicture.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace vellmore::media {

struct MovieWriter::Parts {
    Parts(const QString& path, const VideoEncoding& encoding)
        : video(encoding, sinkFor(0))
        , file(path, OutputFile::Naming::onRequest, OutputFile::Reading::wholeFragments)
    {
    }

    PacketSink sinkFor(int track)
    {
        // The muxer keeps a fragment to itself until it is whole, and the file shows it only once all of it is written, so
        // the file is playable between any two packets and in the middle of a write.
        return [this, track](PacketPtr packet) { keepingPlayable([&] { muxer.write(track, std::move(packet)); }); };
    }

    void keepingPlayable(const std::function<void()>& step)
    {
        try {
            step();
            file.checkpoint();
            // Named with its first fragment: a movie without a packet would be one that no player can start.
            if (file.size() > headerBytes)
                file.giveName();
        } catch (const EncodingError&) {
            file.rollBack();
            throw;
        }
    }

    VideoEncoder video;
    std::deque<AudioEncoder> sounds;
    OutputFile file;
    Muxer muxer{"mov"};
    std::int64_t headerBytes = std::numeric_limits<std::int64_t>::max();
    std::optional<HostTime> origin;
};

MovieWriter::MovieWriter(const QString& path, const VideoEncoding& video, const std::vector<SoundTrack>& soundTracks)
    : m_parts(std::make_unique<Parts>(path, video))
{
    Parts& parts = *m_parts;
    parts.muxer.addTrack(parts.video.format());
    for (const SoundTrack& track : soundTracks) {
        const auto& encoder = parts.sounds.emplace_back(track.bitRate, parts.sinkFor(int(parts.sounds.size()) + 1));
        parts.muxer.addTrack(encoder.format(), track.enabled, track.name);
    }
    OptionList options;
    options.set("movflags", "frag_keyframe+empty_moov+default_base_moof+write_colr");
    parts.keepingPlayable([&] { parts.muxer.start(parts.file.io(), options); });
    parts.headerBytes = parts.file.size();
}

MovieWriter::~MovieWriter() = default;

void MovieWriter::writeVideo(const Frame& frame)
{
    if (!m_parts->origin)
        m_parts->origin = frame->time;
    m_parts->video.encode(sharedYuvPicture(frame, m_parts->video.size()), toSeconds(frame->time - *m_parts->origin));
}

void MovieWriter::writeSound(std::size_t soundTrack, const AudioBlock& block, HostTime time)
{
    if (m_parts->origin && time >= *m_parts->origin && soundTrack < m_parts->sounds.size())
        m_parts->sounds[soundTrack].encode(block, toSeconds(time - *m_parts->origin));
}

bool MovieWriter::hasFrames() const
{
    return m_parts->origin.has_value();
}

void MovieWriter::finish()
{
    m_parts->video.drain();
    for (AudioEncoder& sound : m_parts->sounds)
        sound.finish();
    m_parts->keepingPlayable([&] { m_parts->muxer.finish(); });
    m_parts->file.giveName();
    m_parts->file.close();
}

namespace {

constexpr int wavSampleBytes = 3;
constexpr int wavFrameBytes = 2 * wavSampleBytes;
constexpr float wavFullScale = (1 << 23) - 1;

TrackFormat wavFormat()
{
    const CodecPtr description = makeCodec(nullptr);
    description->codec_type = AVMEDIA_TYPE_AUDIO;
    description->codec_id = AV_CODEC_ID_PCM_S24LE;
    description->sample_rate = AudioBlock::sampleRate;
    description->time_base = {1, AudioBlock::sampleRate};
    av_channel_layout_default(&description->ch_layout, 2);
    return TrackFormat::of(*description);
}

} // namespace

struct WavWriter::Parts {
    explicit Parts(const QString& path)
        : file(path)
    {
    }

    OutputFile file;
    Muxer muxer{"wav"};
    std::int64_t frames = 0;
};

WavWriter::WavWriter(const QString& path)
    : m_parts(std::make_unique<Parts>(path))
{
    m_parts->muxer.addTrack(wavFormat());
    OptionList options;
    options.set("rf64", "auto");
    m_parts->muxer.start(m_parts->file.io(), options);
}

WavWriter::~WavWriter() = default;

void WavWriter::write(const AudioBlock& block)
{
    PacketPtr packet = makePacket();
    require(av_new_packet(packet.get(), block.frames() * wavFrameBytes));
    std::uint8_t* out = packet->data;
    for (const float value : block.samples()) {
        const long sample = std::lrint(std::clamp(value, -1.0f, 1.0f) * wavFullScale);
        for (int byte = 0; byte < wavSampleBytes; ++byte)
            *out++ = std::uint8_t(sample >> 8 * byte);
    }
    packet->pts = packet->dts = m_parts->frames;
    packet->duration = block.frames();
    m_parts->frames += block.frames();
    m_parts->muxer.write(0, std::move(packet));
}

void WavWriter::finish()
{
    m_parts->muxer.finish();
    m_parts->file.close();
}

} // namespace vellmore::media
