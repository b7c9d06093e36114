// Judges a movie, a stream's recording or a sound file from outside, with ffprobe and ffmpeg. A file that they cannot read
// fails the test. Times are seconds from the file's start.
#pragma once

#include "support/Support.h"

#include <QImage>

#include <span>
#include <vector>

namespace vellmore::test {

// One track as ffprobe describes it: "codec_name", "profile", "width", "duration", "tags.handler_name", "disposition.default"...
using TrackInfo = QMap<QString, QString>;

struct MediaInfo {
    QString container;
    double duration = 0;
    std::vector<TrackInfo> video;
    std::vector<TrackInfo> sound;
};
MediaInfo probe(const QString& path);

struct PacketInfo {
    double time = 0; // as stored
    int bytes = 0;
    bool isKey = false;
};
// `track` is "v:0", "a:0", "a:1"...
std::vector<PacketInfo> packetsOf(const QString& path, const QString& track = "v:0");
std::vector<double> keyFrameTimes(const QString& path);

// What the decoders say of the whole file; empty when it is sound.
QString decodingErrors(const QString& path);

// The first picture from `seconds` on, and the file's last one. Their colours follow the file's own tags.
QImage pictureAt(const QString& path, double seconds);
QImage lastPicture(const QString& path);
// Whether the pixel at these fractions of the width and height is near `colour`.
testing::AssertionResult showsColour(const QImage& picture, double x, double y, const QColor& colour, int tolerance = 8);

// The left channel at 48 kHz; index 0 is the file's start.
std::vector<float> decodeSound(const QString& path, int soundTrack = 0);
// The amplitude of the sine of that frequency in `samples`, 1 being full scale. Breaks and drift do not disturb it.
double toneLevel(std::span<const float> samples, double hertz);

// When the picture's middle turns from dark to bright, and when the sound rises from silence.
std::vector<double> flashTimes(const QString& path);
std::vector<double> beepTimes(const QString& path);
// Whether there are flashes, and each has a beep within `tolerance`. The file's first and last half second are left out.
testing::AssertionResult flashesMeetBeeps(const QString& path, double tolerance);

} // namespace vellmore::test
