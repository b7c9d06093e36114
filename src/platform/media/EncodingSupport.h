// Small FFmpeg helpers shared by the encoders and writers. Private to this folder; any thread.
#pragma once

#include "platform/media/Encoding.h"
#include "platform/media/FFmpegHandles.h"

#include <functional>
#include <string>

namespace vellmore::media {

using namespace ffmpeg;

// Every picture is stamped in these units, counted from the first picture of its output.
inline constexpr AVRational videoTimeBase{1, 90'000};

using PacketSink = std::function<void(PacketPtr)>;

// What a muxer has to know of an encoded track.
struct TrackFormat {
    std::shared_ptr<const AVCodecParameters> parameters;
    AVRational timeBase{0, 1};
    AVRational frameRate{0, 1};

    static TrackFormat of(const AVCodecContext& encoder);
    static TrackFormat of(const AVStream& stream);
};

// Options for an FFmpeg call, which takes those it knows.
class OptionList {
public:
    OptionList() = default;
    OptionList(const OptionList&) = delete;
    OptionList& operator=(const OptionList&) = delete;
    ~OptionList() { av_dict_free(&m_entries); }

    void set(const char* name, const std::string& value) { av_dict_set(&m_entries, name, value.c_str(), 0); }
    AVDictionary** get() { return &m_entries; }

private:
    AVDictionary* m_entries = nullptr;
};

FramePtr makeFrame();
PacketPtr makePacket();
CodecPtr makeCodec(const AVCodec* codec);

// Keeps FFmpeg off the standard error for good: it would repeat a server's words there, which may quote the stream key.
void silenceLibraryLog();

// Returns `result`, or throws `EncodingError` when it is an FFmpeg error code.
int require(int result);

template <typename T>
T* allocated(T* object)
{
    require(object ? 0 : AVERROR(ENOMEM));
    return object;
}

// Gives `frame` to the encoder (null ends its input) and hands over the packets that are ready.
void encodeFrame(AVCodecContext& encoder, const AVFrame* frame, const PacketSink& sink);

// A movie file opened for reading, with its main tracks.
struct MovieSource {
    explicit MovieSource(const QString& path);
    // The next packet; null at the end. A read error throws.
    PacketPtr read();

    InputPtr input;
    AVStream* video = nullptr;
    AVStream* audio = nullptr; // null in a silent movie
};

} // namespace vellmore::media
