#include "live/StreamSession.h"

#include "base/SerialQueue.h"
#include "base/Text.h"
#include "platform/threads/ThreadPriority.h"

#include <algorithm>
#include <atomic>

namespace vellmore {
namespace {

using media::RtmpPublisher;

// A destination that has never answered is given up after this many; one that has is tried for ever.
constexpr int attemptsBeforeGivingUp = 3;
// A hand-edited settings file may hold any number.
constexpr int largestKbps = 1'000'000;

QString describe(RtmpPublisher::Refusal refusal)
{
    switch (refusal) {
    case RtmpPublisher::Refusal::timedOut: return L("Délai dépassé : vérifie le serveur et la clé");
    case RtmpPublisher::Refusal::unusableAddress: return L("Adresse du serveur invalide");
    case RtmpPublisher::Refusal::other: break;
    }
    return L("Connexion refusée : vérifie le serveur et la clé");
}

int bitsPerSecond(int kbps)
{
    return std::clamp(kbps, 1, largestKbps) * 1000;
}

RtmpPublisher::Settings publisherSettings(
    const DestinationConfig& config, const QString& key, int fps, const media::RtmpLink& link)
{
    return {.server = trimSpacesAndNewlines(config.server),
        .key = key,
        .video = {.purpose = media::EncodingPurpose::live,
            .size = outputSize(config.resolution, config.format),
            .fps = std::max(1, fps),
            .bitRate = bitsPerSecond(config.videoKbps)},
        .soundBitRate = bitsPerSecond(config.audioKbps),
        .adaptive = config.adaptive,
        .link = link};
}

} // namespace

// The connect, publish, wait, retry loop. Its threads share it with the session, because looking up a host name cannot be
// interrupted: a stop or a release then leaves the thread behind to end by itself, and it reports nothing more.
class StreamSession::Cycle : public std::enable_shared_from_this<Cycle> {
public:
    using Report = std::function<void(const State&)>;

    Cycle(RtmpPublisher::Settings settings, double retrySeconds)
        : m_settings(std::move(settings))
        , m_retrySeconds(retrySeconds)
    {
    }

    void start(Report report)
    {
        const std::lock_guard lock(m_mutex);
        m_report = std::move(report);
        m_running = true;
        std::thread([self = shared_from_this()] {
            nameThisThread("korvi.stream");
            threads::raisePriority(threads::Started::raised); // the encoders' threads, and the one that feeds them
            self->run();
            const std::lock_guard lock(self->m_mutex);
            self->m_running = false;
            self->m_changed.notify_all();
        }).detach();
    }

    void cancel()
    {
        const std::lock_guard lock(m_mutex);
        m_cancelled = true;
        if (const auto publisher = std::move(m_publisher))
            publisher->interrupt();
        m_changed.notify_all();
    }

    // After cancel(): on a thread of its own, waits a while for the loop to end, then reports `stopped` and completes.
    void finish(Report report, std::function<void()> completion)
    {
        std::thread([self = shared_from_this(), report = std::move(report), completion = std::move(completion)] {
            nameThisThread("korvi.stream.stop");
            self->awaitEnd();
            const std::lock_guard lock(self->m_reportMutex);
            if (self->m_released)
                return;
            if (report)
                report(State::stopped());
            if (completion)
                completion();
        }).detach();
    }

    // Once this returns, nothing is reported and no stop completes: the owner may be gone.
    void release()
    {
        cancel();
        const std::lock_guard lock(m_reportMutex);
        m_released = true;
    }

    std::shared_ptr<RtmpPublisher> publisher() const
    {
        const std::lock_guard lock(m_mutex);
        return m_publisher;
    }

    std::atomic<int> droppedFrames = 0;

private:
    void awaitEnd()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::duration<double>(2 * m_settings.link.closeSeconds), [this] { return !m_running; });
    }

    void run()
    {
        report(State::connecting());
        bool hasEverPublished = false;
        for (int attempt = 1;; ++attempt) {
            if (const auto refusal = publishUntilLost(); !refusal)
                hasEverPublished = true;
            else if (!hasEverPublished && attempt >= attemptsBeforeGivingUp)
                return report(State::failed(describe(*refusal)));
            if (!pause())
                return;
            report(State::reconnecting(L("Reconnexion…")));
        }
    }

    std::optional<RtmpPublisher::Refusal> publishUntilLost()
    {
        if (m_settings.server.startsWith("srt://", Qt::CaseInsensitive))
            return RtmpPublisher::Refusal::other; // a good address, but we have no SRT transport
        const auto publisher = std::make_shared<RtmpPublisher>(m_settings);
        {
            const std::lock_guard lock(m_mutex);
            if (m_cancelled)
                return RtmpPublisher::Refusal::other;
            m_publisher = publisher;
        }
        if (const auto refusal = publisher->connect())
            return refusal;
        report(State::live());
        publisher->transmit();
        return std::nullopt;
    }

    // False when cancelled.
    bool pause()
    {
        std::unique_lock lock(m_mutex);
        m_publisher.reset();
        return !m_changed.wait_for(lock, std::chrono::duration<double>(m_retrySeconds), [this] { return m_cancelled.load(); });
    }

    void report(const State& state)
    {
        const std::lock_guard lock(m_reportMutex);
        if (m_report && !m_cancelled)
            m_report(state);
    }

    const RtmpPublisher::Settings m_settings;
    const double m_retrySeconds;
    Report m_report;
    std::mutex m_reportMutex; // held while the owner is called
    bool m_released = false;

    mutable std::mutex m_mutex; // guards this group
    std::condition_variable m_changed;
    std::shared_ptr<RtmpPublisher> m_publisher;
    bool m_running = false;
    std::atomic<bool> m_cancelled = false;
};

StreamSession::StreamSession(const DestinationConfig& config, const QString& key, int fps, const StreamOptions& options)
    : m_config(config)
    , m_cycle(std::make_shared<Cycle>(publisherSettings(config, key, fps, options.link), options.retrySeconds))
{
}

StreamSession::~StreamSession()
{
    m_cycle->release();
}

double StreamSession::pictureScale() const
{
    return isHigh(m_config.resolution) ? scale(m_config.resolution) : 1.0;
}

void StreamSession::start()
{
    m_cycle->start(onState);
}

void StreamSession::stop(std::function<void()> completion)
{
    m_cycle->cancel();
    m_cycle->finish(onState, std::move(completion));
}

void StreamSession::push(const Frame& video)
{
    if (const auto publisher = m_cycle->publisher(); publisher && !publisher->push(video))
        ++m_cycle->droppedFrames;
}

void StreamSession::push(const Sound& audio, HostTime time)
{
    if (const auto publisher = m_cycle->publisher())
        publisher->push(audio, time);
}

std::optional<StreamSession::Stats> StreamSession::stats() const
{
    const auto publisher = m_cycle->publisher();
    if (!publisher)
        return std::nullopt;
    const RtmpPublisher::Report report = publisher->report();
    return Stats{.kbps = int(report.bytesPerSecond * 8 / 1000), .congested = report.congested, .dropped = m_cycle->droppedFrames};
}

} // namespace vellmore
