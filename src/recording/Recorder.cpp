#include "recording/Recorder.h"

#include "base/AppPaths.h"
#include "base/MainThread.h"
#include "base/Text.h"
#include "platform/media/MovieWriter.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace vellmore {
namespace {

using FailureHandler = std::function<void(const QString&)>;

constexpr int programBitRate = 320'000;
constexpr int stemBitRate = 256'000;
// Jobs that may wait for one file, which is many seconds of sound. What is lost beyond that becomes silence.
constexpr std::size_t maxPendingJobs = 2000;

struct Key {
    CanvasFormat format;
    bool clean;
    bool operator==(const Key&) const = default;
};

QString unusedFolder(const QString& label)
{
    const QString name =
        AppPaths::recordings() + '/' + QDateTime::currentDateTime().toString("yyyy-MM-dd HH'h'mm") + " · " + label;
    QString folder = name;
    for (int counter = 2; QFileInfo::exists(folder); ++counter)
        folder = name + ' ' + QString::number(counter);
    return folder;
}

QString moviePath(const QString& basePath, Key key, bool hasCleanCopy)
{
    const QString variant = key.clean ? L("sans sous-titres") : L("avec sous-titres");
    return basePath + ' ' + fileTag(key.format) + (hasCleanCopy ? ' ' + variant : QString()) + ".mov";
}

std::vector<Key> keysOf(const Recorder::Options& options)
{
    std::vector<Key> keys;
    for (const CanvasFormat format : options.formats) {
        keys.push_back({format, false});
        if (options.cleanCopy)
            keys.push_back({format, true});
    }
    return keys;
}

QSize recordedSize(CanvasFormat format, const Recorder::Options& options)
{
    return canvasSize(format) * options.scale;
}

std::int64_t pixelsPerSecond(CanvasFormat format, const Recorder::Options& options)
{
    const QSize size = recordedSize(format, options);
    return std::int64_t(size.width()) * size.height() * options.fps;
}

media::VideoCodec codecFor(const Recorder::Options& options)
{
    if (options.codec)
        return *options.codec;
    double pixels = 0;
    for (const Key key : keysOf(options))
        pixels += double(pixelsPerSecond(key.format, options));
    return media::canEncodeHevcLive(pixels) ? media::VideoCodec::hevc : media::VideoCodec::h264;
}

std::vector<media::MovieWriter::SoundTrack> soundTracks(bool withStems)
{
    std::vector<media::MovieWriter::SoundTrack> tracks{{.bitRate = programBitRate}};
    if (withStems) {
        for (const QString& name : Recorder::stemNames())
            tracks.push_back({.bitRate = stemBitRate, .name = name, .enabled = false});
    }
    return tracks;
}

// Runs the writes of one file in order. The first failure is reported, and ends them.
class FileQueue {
public:
    FileQueue(std::string label, FailureHandler onFailure)
        : m_onFailure(std::move(onFailure))
        , m_queue(std::move(label))
    {
    }

    bool hasFailed() const { return m_failed; }
    void post(std::function<void()> write) { m_queue.post(guarded(std::move(write))); }
    void postUnlessFull(std::function<void()> write) { (void)m_queue.tryPost(maxPendingJobs, guarded(std::move(write))); }

private:
    std::function<void()> guarded(std::function<void()> write)
    {
        return [this, write = std::move(write)] {
            try {
                if (!m_failed)
                    write();
            } catch (const media::EncodingError& error) {
                m_failed = true;
                if (m_onFailure)
                    m_onFailure(error.message());
            }
        };
    }

    const FailureHandler m_onFailure;
    std::atomic<bool> m_failed = false;
    SerialQueue m_queue;
};

} // namespace

// One movie. Destroying it waits for its queue.
class Recorder::Track {
public:
    Track(Key key, const QString& path, const media::VideoEncoding& encoding, bool withStems, FailureHandler onFailure)
        : key(key)
        , m_path(path)
        , m_writer(path, encoding, soundTracks(withStems))
        , m_queue(("korvi.recorder." + fileTag(key.format) + (key.clean ? "-clean" : "")).toStdString(), std::move(onFailure))
    {
    }

    // False when the frame is skipped.
    bool append(const Frame& frame)
    {
        if (m_pending >= maxPendingFrames || m_queue.hasFailed())
            return false;
        ++m_pending;
        m_queue.post([this, frame] {
            m_writer.writeVideo(frame);
            --m_pending;
        });
        return true;
    }

    void append(std::size_t firstSoundTrack, std::span<const Sound> blocks, HostTime time)
    {
        m_queue.postUnlessFull([=, this, blocks = std::vector(blocks.begin(), blocks.end())] {
            for (std::size_t index = 0; index < blocks.size(); ++index) {
                if (blocks[index])
                    m_writer.writeSound(firstSoundTrack + index, *blocks[index], time);
            }
        });
    }

    void finish()
    {
        m_queue.post([this] {
            if (m_writer.hasFrames())
                m_writer.finish();
            else
                QFile::remove(m_path);
        });
    }

    const Key key;

private:
    const QString m_path;
    media::MovieWriter m_writer;
    std::atomic<int> m_pending = 0;
    FileQueue m_queue;
};

// Created with its first block. Destroying it waits for its queue.
class Recorder::WavFile {
public:
    WavFile(const QString& path, FailureHandler onFailure)
        : m_path(path)
        , m_queue("korvi.recorder.wav", std::move(onFailure))
    {
    }

    void append(const Sound& block)
    {
        m_queue.postUnlessFull([this, block] { (m_writer ? *m_writer : m_writer.emplace(m_path)).write(*block); });
    }

    void finish()
    {
        m_queue.post([this] {
            if (m_writer)
                m_writer->finish();
        });
    }

private:
    const QString m_path;
    std::optional<media::WavWriter> m_writer;
    FileQueue m_queue;
};

struct Recorder::Files {
    bool takesSoundAt(HostTime time) const { return firstVideoTime && time >= *firstVideoTime; }

    // They all finish side by side, each on its own queue.
    ~Files()
    {
        for (Track& track : tracks)
            track.finish();
        if (wav)
            wav->finish();
    }

    std::deque<Track> tracks;
    std::optional<WavFile> wav;
    std::optional<HostTime> firstVideoTime;
};

QStringList Recorder::stemNames()
{
    return {L("Piste 1 (source)"), L("Micro"), L("Musique"), L("Appels (Discord, invité)"), L("Public")};
}

Recorder::Recorder() = default;

Recorder::~Recorder() = default;

Failure Recorder::start(const Options& options)
{
    const QString baseName = "Vellmore Live " + QDateTime::currentDateTime().toString("yyyy-MM-dd HH-mm-ss");
    const QString folder = unusedFolder(options.label);
    if (std::error_code error; !std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), error))
        return error ? QString::fromStdString(error.message()) : L("écriture impossible");

    std::unique_ptr<Files> files;
    try {
        files = openFiles(options, folder + '/' + baseName);
    } catch (const media::EncodingError& error) {
        return error.message();
    }
    m_folder = folder;
    m_skipped = 0;
    const std::lock_guard lock(m_mutex);
    m_files.swap(files);
    return std::nullopt;
}

std::unique_ptr<Recorder::Files> Recorder::openFiles(const Options& options, const QString& basePath) const
{
    auto files = std::make_unique<Files>();
    const media::VideoCodec codec = codecFor(options);
    for (const Key key : keysOf(options)) {
        const media::VideoEncoding encoding{.codec = codec,
            .size = recordedSize(key.format, options),
            .fps = options.fps,
            .bitRate = pixelsPerSecond(key.format, options) * 4 / 10};
        files->tracks.emplace_back(key, moviePath(basePath, key, options.cleanCopy), encoding, options.stems, onFailure);
    }
    if (options.wav)
        files->wav.emplace(basePath + " audio.wav", onFailure);
    return files;
}

void Recorder::stop(std::function<void()> completion)
{
    const std::lock_guard lock(m_mutex);
    m_finishQueue.post([files = std::shared_ptr(std::move(m_files)), completion = std::move(completion)]() mutable {
        files.reset();
        if (completion)
            postToMain(std::move(completion));
    });
}

void Recorder::append(const Frame& video, CanvasFormat format, bool clean)
{
    const std::lock_guard lock(m_mutex);
    if (!m_files)
        return;
    const auto track = std::ranges::find(m_files->tracks, Key{format, clean}, &Track::key);
    if (track == m_files->tracks.end())
        return;
    if (!m_files->firstVideoTime)
        m_files->firstVideoTime = video->time;
    if (!track->append(video))
        ++m_skipped;
}

void Recorder::append(const Sound& audio, HostTime time)
{
    const std::lock_guard lock(m_mutex);
    if (!m_files || !m_files->takesSoundAt(time))
        return;
    for (Track& track : m_files->tracks)
        track.append(0, {&audio, 1}, time);
    if (m_files->wav)
        m_files->wav->append(audio);
}

void Recorder::appendStems(std::span<const Sound> stems, HostTime time)
{
    const std::lock_guard lock(m_mutex);
    if (!m_files || !m_files->takesSoundAt(time))
        return;
    for (Track& track : m_files->tracks)
        track.append(1, stems, time);
}

} // namespace vellmore
