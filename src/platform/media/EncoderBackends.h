// Which video encoders this machine really has, and the settings each of them gets. Private to this folder; any thread.
#pragma once

#include "platform/media/EncodingSupport.h"

namespace vellmore::media {

enum class EncoderBackend { nvenc, vaapi, software };

// The first hardware encoder that passed a trial encode, or else the software one. Tried once for each codec.
EncoderBackend preferredBackend(VideoCodec codec);

// Throws `EncodingError` when the encoder cannot be opened.
CodecPtr openVideoEncoder(const VideoEncoding& encoding, EncoderBackend backend);

void applyBitRate(AVCodecContext& encoder, const VideoEncoding& encoding);

// `picture` in the form that `encoder` takes: as it is, or copied to the graphics device.
FramePtr pictureFor(const AVCodecContext& encoder, FramePtr picture);

} // namespace vellmore::media
