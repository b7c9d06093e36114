#include "capture/MediaSources.h"

#include "base/AppPaths.h"
#include "base/Files.h"
#include "platform/media/VideoPlayback.h"
#include "platform/web/WebPage.h"

#include <algorithm>

namespace vellmore {
namespace {

constexpr QSize smallestPage(16, 16);
constexpr QSize largestPage(4096, 4096);
// A little under a sixtieth of a second, so that a page painting at 60 Hz loses nothing to jitter.
constexpr double snapshotInterval = 0.014;
constexpr double firstRetryDelay = 2;
constexpr double longestRetryDelay = 15;

// Addresses also come in other people's scene packs, which must not be able to put the user's files on the air.
bool isWebAddress(const QUrl& address)
{
    return address.isValid() && (address.scheme() == "http" || address.scheme() == "https");
}

} // namespace

VideoPlayers::VideoPlayers() = default;
VideoPlayers::~VideoPlayers() = default;

void VideoPlayers::sync(const std::set<QString>& files)
{
    decltype(m_players) players;
    for (const QString& file : files) {
        if (!m_players.contains(file))
            players[file] = std::make_unique<VideoPlayback>(safeFile(AppPaths::overlays(), file), VideoPlayback::Mode::loop);
    }
    {
        const std::lock_guard lock(m_mutex);
        for (const QString& file : files)
            players.insert(m_players.extract(file));
        m_players.swap(players);
    }
    if (!players.empty())
        m_ending.post([leaving = std::make_shared<decltype(players)>(std::move(players))] { leaving->clear(); });
}

Frame VideoPlayers::frame(const QString& file)
{
    const std::lock_guard lock(m_mutex);
    const auto player = m_players.find(file);
    return player == m_players.end() ? nullptr : player->second->frame(hostTime());
}

class BrowserSources::Page {
public:
    Page(Scheduler& scheduler, QUrl address, QSize size, std::function<void(Frame)> publish)
        : m_scheduler(scheduler)
        , m_address(std::move(address))
        , m_publish(std::move(publish))
        , m_page({.size = size, .playsMedia = true})
    {
        m_page.onRepainted = [this] { repainted(); };
        m_page.onLoaded = [this] { loaded(); };
        m_page.onLoadFailed = m_page.onCrashed = [this] { failed(); };
        m_page.load(m_address);
    }

    const QUrl& address() const { return m_address; }
    void resize(QSize size) { m_page.resize(size); }

    // Publishes nothing more, whatever the page still does before it ends.
    void silence()
    {
        m_page.onRepainted = m_page.onLoaded = m_page.onLoadFailed = m_page.onCrashed = nullptr;
        m_snapshot.cancel();
        m_retry.cancel();
    }

private:
    void repainted()
    {
        if (m_hasFailed || m_snapshot.isActive())
            return;
        m_snapshot = m_scheduler.after(std::max(m_lastSnapshot + snapshotInterval - m_scheduler.now(), 0.0), [this] {
            m_lastSnapshot = m_scheduler.now();
            m_publish(m_page.snapshot());
        });
    }

    void loaded()
    {
        m_hasFailed = false;
        m_retry.cancel();
        m_retryDelay = firstRetryDelay;
        repainted();
    }

    void failed()
    {
        m_hasFailed = true;
        m_snapshot.cancel();
        m_publish(nullptr);
        m_retry = m_scheduler.after(m_retryDelay, [this] { m_page.load(m_address); });
        m_retryDelay = std::min(m_retryDelay * 2, longestRetryDelay);
    }

    Scheduler& m_scheduler;
    const QUrl m_address;
    const std::function<void(Frame)> m_publish;
    WebPage m_page;
    bool m_hasFailed = false;
    double m_lastSnapshot = 0;
    double m_retryDelay = firstRetryDelay;
    Timer m_snapshot;
    Timer m_retry;
};

BrowserSources::BrowserSources(Scheduler& scheduler)
    : m_scheduler(scheduler)
{
}

BrowserSources::~BrowserSources() = default;

void BrowserSources::sync(const std::vector<Request>& requests)
{
    m_wanted.clear();
    for (const auto& [item, size] : requests) {
        if (const QUrl address(item.url.trimmed()); isWebAddress(address))
            m_wanted.push_back({item.id, address, size.expandedTo(smallestPage).boundedTo(largestPage)});
    }
    for (auto page = m_pages.begin(); page != m_pages.end();) {
        const auto wanted = std::ranges::find(m_wanted, page->first, &Wanted::id);
        if (wanted != m_wanted.end() && wanted->address == page->second->address()) {
            page->second->resize(wanted->size);
            ++page;
            continue;
        }
        page->second->silence();
        setImage(page->first, nullptr);
        m_leaving.push_back(std::move(page->second));
        page = m_pages.erase(page);
    }
    scheduleNextStep();
}

// One page ended, or the engine started, or one page made.
void BrowserSources::takeNextStep()
{
    const auto missing = std::ranges::find_if(m_wanted, [&](const Wanted& wanted) { return !m_pages.contains(wanted.id); });
    if (!m_leaving.empty()) {
        m_leaving.erase(m_leaving.begin());
    } else if (missing != m_wanted.end() && !WebPage::isEngineRunning()) {
        WebPage::startEngine();
    } else if (missing != m_wanted.end()) {
        m_pages[missing->id] = std::make_unique<Page>(m_scheduler, missing->address, missing->size,
            [this, id = missing->id](Frame image) { setImage(id, std::move(image)); });
    }
    scheduleNextStep();
}

void BrowserSources::expectPages()
{
    // A moment later, so that at launch the window is drawn first.
    constexpr double patience = 2;
    if (!hasEngine())
        m_engineStart = m_scheduler.after(patience, [] { WebPage::startEngine(); });
}

bool BrowserSources::hasEngine() const
{
    return WebPage::isEngineRunning() || m_engineStart.isActive();
}

void BrowserSources::scheduleNextStep()
{
    const bool isMissingOne = std::ranges::any_of(m_wanted, [&](const Wanted& wanted) { return !m_pages.contains(wanted.id); });
    if ((isMissingOne || !m_leaving.empty()) && !m_nextStep.isActive())
        m_nextStep = m_scheduler.after(0, [this] { takeNextStep(); });
}

Frame BrowserSources::image(const Uuid& id) const
{
    const std::lock_guard lock(m_mutex);
    const auto image = m_images.find(id);
    return image == m_images.end() ? nullptr : image->second;
}

void BrowserSources::setImage(const Uuid& id, Frame image)
{
    const std::lock_guard lock(m_mutex);
    if (image)
        m_images[id].swap(image);
    else
        m_images.erase(id);
}

} // namespace vellmore
