#include "capture/SyncCalibrator.h"

#include "base/SerialQueue.h"
#include "base/Text.h"

#include <libyuv.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vellmore {
namespace {

using Sample = SyncCalibrator::Sample;
using Samples = std::span<const Sample>;

constexpr int framesPerPeak = AudioBlock::sampleRate / 200;
constexpr QSize thumbnailSize(96, 54);
constexpr std::chrono::milliseconds cameraPollInterval{4};

constexpr double quietestClap = 0.03;
constexpr double shareOfLoudest = 0.25;
constexpr double riseOfClap = 4; // over the tenth of a second before it
constexpr double fallOfClap = 2.5; // a tenth of a second after it
constexpr double closestClaps = 0.35;

constexpr double earliestPicture = -0.2;
constexpr double latestPicture = 0.6;
constexpr double faintestStop = 0.15; // in grey levels, averaged over the picture
constexpr double agreement = 0.06;

Samples between(Samples samples, double from, double to)
{
    return {std::ranges::lower_bound(samples, from, {}, &Sample::time), std::ranges::lower_bound(samples, to, {}, &Sample::time)};
}

double meanLevel(Samples samples)
{
    const auto add = [](double sum, const Sample& sample) { return sum + sample.level; };
    return samples.empty() ? 0 : std::accumulate(samples.begin(), samples.end(), 0.0, add) / double(samples.size());
}

double quantile(std::vector<double> values, double share)
{
    std::ranges::sort(values);
    return values[std::size_t(share * double(values.size()))];
}

std::vector<double> findClaps(Samples peaks)
{
    std::vector<double> claps;
    if (peaks.empty())
        return claps;
    const double threshold = std::max(quietestClap, shareOfLoudest * std::ranges::max(peaks, {}, &Sample::level).level);
    for (const auto& [time, level] : peaks) {
        if (level < threshold || (!claps.empty() && time - claps.back() < closestClaps))
            continue;
        if (level > riseOfClap * meanLevel(between(peaks, time - 0.11, time - 0.01))
            && level > fallOfClap * meanLevel(between(peaks, time + 0.1, time + 0.2)))
            claps.push_back(time);
    }
    return claps;
}

// When the hands meet: after the frame whose movement exceeds that of the next two by most, and as far towards the next one
// as that still moved.
std::optional<double> findStop(Samples motion, double noise)
{
    std::optional<double> stop;
    double sharpest = std::max(faintestStop, noise / 2);
    for (std::size_t i = 0; i + 2 < motion.size(); ++i) {
        const double drop = motion[i].level - (motion[i + 1].level + motion[i + 2].level) / 2;
        if (drop <= sharpest || motion[i].level <= noise)
            continue;
        sharpest = drop;
        const double remainder = std::clamp((motion[i + 1].level - noise) / (motion[i].level - noise), 0.0, 1.0);
        stop = std::lerp(motion[i].time, motion[i + 1].time, remainder);
    }
    return stop;
}

std::vector<double> delaysOf(const std::vector<double>& claps, Samples motion)
{
    std::vector<double> levels;
    std::ranges::transform(motion, std::back_inserter(levels), &Sample::level);
    const double noise = quantile(levels, 0.25);
    std::vector<double> delays;
    for (const double clap : claps) {
        if (const auto stop = findStop(between(motion, clap + earliestPicture, clap + latestPicture), noise))
            delays.push_back(*stop - clap);
    }
    return delays;
}

SyncCalibrator::Result measure(Samples peaks, Samples motion)
{
    if (motion.empty())
        return {L("la caméra n'envoie pas d'image.")};
    const std::vector<double> claps = findClaps(peaks);
    if (claps.empty())
        return {L("aucun clap entendu : tape plus fort, près du micro.")};
    std::vector<double> delays = delaysOf(claps, motion);
    if (delays.empty())
        return {L("aucun clap vu à l'image : montre bien tes mains à la caméra.")};

    const std::size_t seen = delays.size();
    std::erase_if(delays, [median = quantile(delays, 0.5)](double delay) { return std::abs(delay - median) > agreement; });
    if (delays.size() * 2 <= seen)
        return {L("les claps ne donnent pas le même décalage : reste immobile entre deux claps.")};
    return {{}, 1000 * std::accumulate(delays.begin(), delays.end(), 0.0) / double(delays.size()), int(delays.size())};
}

std::vector<std::uint8_t> thumbnailOf(const VideoFrame& frame)
{
    const int width = thumbnailSize.width();
    const int height = thumbnailSize.height();
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    libyuv::ARGBScale(
        frame.data(), frame.stride(), frame.width(), frame.height(), pixels.data(), width * 4, width, height, libyuv::kFilterBox);
    std::vector<std::uint8_t> grey(std::size_t(width) * height);
    libyuv::ARGBToJ400(pixels.data(), width * 4, grey.data(), width, width, height);
    return grey;
}

// A sensor's noise moves every pixel a little; only what rises above it counts as movement.
double difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    constexpr int sensorNoise = 8;
    const auto moved = [](int x, int y) { return std::max(std::abs(x - y) - sensorNoise, 0); };
    return std::inner_product(a.begin(), a.end(), b.begin(), 0.0, std::plus(), moved) / double(a.size());
}

} // namespace

void SyncCalibrator::start(bool fromMic, std::function<Frame()> camera)
{
    m_watcher = {};
    const std::lock_guard lock(m_mutex);
    m_isRunning = true;
    m_fromMic = fromMic;
    m_peaks.clear();
    m_motion.clear();
    m_lastThumbnail.clear();
    if (!camera)
        return;
    m_watcher = std::jthread([this, camera = std::move(camera)](const std::stop_token& stop) {
        nameThisThread("korvi.sync");
        for (std::uint64_t seen = 0; !stop.stop_requested(); std::this_thread::sleep_for(cameraPollInterval)) {
            if (const Frame frame = camera(); frame && std::exchange(seen, frame->serial()) != frame->serial())
                addPicture(*frame);
        }
    });
}

SyncCalibrator::Result SyncCalibrator::finish()
{
    m_watcher = {};
    std::unique_lock lock(m_mutex);
    m_isRunning = false;
    std::vector<Sample> peaks = std::exchange(m_peaks, {});
    std::vector<Sample> motion = std::exchange(m_motion, {});
    lock.unlock();
    std::ranges::sort(peaks, {}, &Sample::time);
    std::ranges::sort(motion, {}, &Sample::time);
    return measure(peaks, motion);
}

void SyncCalibrator::addAudio(const Sound& sound, bool fromMic)
{
    const std::lock_guard lock(m_mutex);
    if (!m_isRunning || fromMic != m_fromMic)
        return;
    for (int first = 0; first < sound->frames(); first += framesPerPeak) {
        const int count = std::min(framesPerPeak, sound->frames() - first);
        float peak = 0;
        for (const float sample :
            sound->samples().subspan(std::size_t(first) * AudioBlock::channels, std::size_t(count) * AudioBlock::channels))
            peak = std::max(peak, std::abs(sample));
        m_peaks.push_back({toSeconds(sound->time) + double(first) / AudioBlock::sampleRate, peak});
    }
}

void SyncCalibrator::addPicture(const VideoFrame& frame)
{
    std::vector<std::uint8_t> thumbnail = thumbnailOf(frame);
    const std::lock_guard lock(m_mutex);
    if (!m_isRunning)
        return;
    if (!m_lastThumbnail.empty())
        m_motion.push_back({toSeconds(frame.time), difference(thumbnail, m_lastThumbnail)});
    m_lastThumbnail = std::move(thumbnail);
}

} // namespace vellmore
