#include "support/MediaProbe.h"

#include "base/AudioBlock.h"
#include "base/Json.h"

#include <QRegularExpression>

#include <complex>
#include <numbers>

namespace vellmore::test {
namespace {

Json ffprobe(QStringList arguments, const QString& path)
{
    return parseJson(run("ffprobe",
                         arguments << "-v"
                                   << "error"
                                   << "-of"
                                   << "json" << path))
        .value_or(Json());
}

QByteArray ffmpeg(const QString& path, const QStringList& arguments)
{
    return run("ffmpeg", QStringList{"-nostdin", "-v", "error", "-threads", "2", "-i", path} + arguments);
}

void flatten(const Json& object, const QString& prefix, TrackInfo& into)
{
    for (const auto& [key, value] : object.items()) {
        const QString name = prefix + QString::fromStdString(key);
        if (value.is_object())
            flatten(value, name + '.', into);
        else
            into[name] = asString(value).value_or(QString::fromStdString(value.dump()));
    }
}

double number(const Json& object, const char* name)
{
    return asString(member(object, name)).value_or("").toDouble();
}

} // namespace

MediaInfo probe(const QString& path)
{
    const Json json = ffprobe({"-show_format", "-show_streams"}, path);
    const Json& format = member(json, "format");
    MediaInfo info{asString(member(format, "format_name")).value_or(""), number(format, "duration")};
    for (const Json& stream : elements(member(json, "streams"))) {
        TrackInfo track;
        flatten(stream, {}, track);
        if (track["codec_type"] == "video")
            info.video.push_back(track);
        else if (track["codec_type"] == "audio")
            info.sound.push_back(track);
    }
    return info;
}

std::vector<PacketInfo> packetsOf(const QString& path, const QString& track)
{
    const Json json = ffprobe({"-select_streams", track, "-show_entries", "packet=pts_time,size,flags"}, path);
    std::vector<PacketInfo> packets;
    for (const Json& packet : elements(member(json, "packets"))) {
        const bool isKey = asString(member(packet, "flags")).value_or("").contains('K');
        packets.push_back({number(packet, "pts_time"), int(number(packet, "size")), isKey});
    }
    return packets;
}

std::vector<double> keyFrameTimes(const QString& path)
{
    std::vector<double> times;
    for (const PacketInfo& packet : packetsOf(path)) {
        if (packet.isKey)
            times.push_back(packet.time);
    }
    return times;
}

QString decodingErrors(const QString& path)
{
    ChildProcess decoder("ffmpeg",
        {"-nostdin", "-v", "error", "-threads", "2", "-i", path, "-map", "0:v?", "-map", "0:a?", "-enc_time_base:v", "-1", "-f",
            "null", "-"});
    const int status = decoder.wait(240);
    return QString::fromUtf8(decoder.errors()) + (status == 0 ? "" : "(failed)");
}

QImage pictureAt(const QString& path, double seconds)
{
    // Seeking the input starts decoding at the key frame before `seconds`: seeking the output would decode the whole file
    // up to there, which gets slower with every poll of a growing recording.
    return QImage::fromData(run("ffmpeg",
        {"-nostdin", "-v", "error", "-threads", "2", "-ss", QString::number(seconds), "-i", path, "-frames:v", "1", "-sws_flags",
            "accurate_rnd+full_chroma_int", "-c:v", "ppm", "-f", "image2pipe", "-"}));
}

QImage lastPicture(const QString& path)
{
    // The very last packet of a file that is still growing may be torn.
    const auto packets = packetsOf(path);
    return packets.size() < 2 ? QImage()
                              : pictureAt(path, std::max(0.0, packets.end()[-2].time - std::max(0.0, packets[0].time) - 0.002));
}

testing::AssertionResult showsColour(const QImage& picture, double x, double y, const QColor& colour, int tolerance)
{
    if (picture.isNull())
        return testing::AssertionFailure() << "there is no picture";
    const QColor seen = picture.pixelColor(int(x * (picture.width() - 1)), int(y * (picture.height() - 1)));
    const int distance = std::max(
        {std::abs(seen.red() - colour.red()), std::abs(seen.green() - colour.green()), std::abs(seen.blue() - colour.blue())});
    return testing::AssertionResult(distance <= tolerance) << "it shows " << seen.name() << " for " << colour.name();
}

std::vector<float> decodeSound(const QString& path, int soundTrack)
{
    const QByteArray bytes = ffmpeg(path,
        {"-map", "0:a:" + QString::number(soundTrack), "-af", "pan=mono|c0=c0,aresample=48000:first_pts=0", "-f", "f32le", "-"});
    const auto* samples = reinterpret_cast<const float*>(bytes.constData());
    return {samples, samples + bytes.size() / sizeof(float)};
}

double toneLevel(std::span<const float> samples, double hertz)
{
    constexpr std::size_t window = AudioBlock::sampleRate / 20;
    const std::size_t windows = samples.size() / window;
    double sum = 0;
    for (std::size_t start = 0; start < windows * window; start += window) {
        std::complex<double> match;
        for (std::size_t i = 0; i < window; ++i)
            match +=
                double(samples[start + i]) * std::polar(1.0, 2 * std::numbers::pi * hertz * double(i) / AudioBlock::sampleRate);
        sum += 2 * std::abs(match) / window;
    }
    return windows ? sum / double(windows) : 0;
}

std::vector<double> flashTimes(const QString& path)
{
    const QString report = ffmpeg(path,
        {"-an", "-vf", "crop=16:16,signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=-", "-enc_time_base", "-1", "-f",
            "null", "-"});
    std::vector<double> times;
    bool wasBright = true;
    for (const auto& match : QRegularExpression(R"(pts_time:(\S+)\s+\S+YAVG=(\S+))").globalMatch(report)) {
        const bool bright = match.captured(2).toDouble() > 128;
        if (bright && !wasBright)
            times.push_back(match.captured(1).toDouble());
        wasBright = bright;
    }
    return times;
}

std::vector<double> beepTimes(const QString& path)
{
    const std::vector<float> samples = decodeSound(path);
    std::vector<double> times;
    std::size_t lastLoud = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.2f && i - std::exchange(lastLoud, i) > AudioBlock::sampleRate / 10)
            times.push_back(double(i) / AudioBlock::sampleRate);
    }
    return times;
}

testing::AssertionResult flashesMeetBeeps(const QString& path, double tolerance)
{
    const auto video = packetsOf(path), sound = packetsOf(path, "a:0");
    if (video.empty() || sound.empty())
        return testing::AssertionFailure() << path << " holds " << video.size() << " video and " << sound.size()
                                           << " sound packets";
    const double end = std::min(video.back().time, sound.back().time);
    std::vector<double> flashes = flashTimes(path);
    std::erase_if(flashes, [&](double time) { return time < 0.5 || time > end - 0.5; });
    const std::vector<double> beeps = beepTimes(path);
    const bool met = !flashes.empty() && std::ranges::all_of(flashes, [&](double flash) {
        return std::ranges::any_of(beeps, [&](double beep) { return std::abs(beep - flash) <= tolerance; });
    });
    return testing::AssertionResult(met) << "flashes " << testing::PrintToString(flashes) << ", beeps "
                                         << testing::PrintToString(beeps);
}

} // namespace vellmore::test
