#include "capture/ScreenFeeds.h"

#include "base/SerialQueue.h"
#include "base/Text.h"
#include "base/UserDefaults.h"
#include "capture/WindowChooser.h"
#include "platform/desktop/X11Grabber.h"
#include "platform/devices/VideoStream.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <algorithm>
#include <condition_variable>

namespace vellmore {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds searchInterval{400};
constexpr double portalRetryDelay = 3;

QByteArray digestOf(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

// What an X11 feed's thread works with: where its source is for now, and why it is nowhere.
class X11Target {
public:
    X11Target(const ScreenSource& source, std::unique_ptr<X11Desktop> desktop)
        : m_source(source)
        , m_chooser(source)
        , m_desktop(std::move(desktop))
    {
    }

    // Says why nothing can be grabbed.
    std::optional<QString> locate() { return m_source.kind == ScreenSource::Kind::display ? locateDisplay() : locateWindow(); }
    Frame grab() { return m_window ? m_grabber.grabWindow(m_window->handle) : m_grabber.grabArea(m_area, m_floatingWindows); }

    bool isBroken() const { return m_desktop->isBroken(); }
    bool isOnlyOutOfSight() const { return m_window && !m_window->isOnScreen; }

private:
    std::optional<QString> locateDisplay()
    {
        for (const DesktopDisplay& display : m_desktop->displays()) {
            if (m_source.displayID == 0 ? display.isMain : displayIDOf(display.connector) == m_source.displayID) {
                m_area = display.area;
                m_floatingWindows = m_desktop->ownFloatingWindows();
                return {};
            }
        }
        return L("Cet écran n'est plus branché : rebranche-le, ou choisis-en un autre.");
    }

    std::optional<QString> locateWindow()
    {
        m_window = m_chooser.choose(m_desktop->windows());
        if (!m_window)
            return m_chooser.whyNoWindow();
        if (!m_window->isOnScreen)
            return L("La fenêtre est réduite ou sur un autre bureau : son image est figée.");
        return {};
    }

    const ScreenSource m_source;
    WindowChooser m_chooser;
    const std::unique_ptr<X11Desktop> m_desktop;
    X11Grabber m_grabber{*m_desktop};
    std::optional<DesktopWindow> m_window;
    QRect m_area;
    std::vector<std::uint32_t> m_floatingWindows;
};

void sleepUntil(Clock::time_point time, const std::stop_token& stop)
{
    std::mutex mutex;
    std::unique_lock lock(mutex);
    std::condition_variable_any().wait_until(lock, stop, time, [] { return false; });
}

QString tokenKeyOf(const ScreenSource& source)
{
    const QString identity = formatText("%d/%d/%@/%@", int(source.kind), source.displayID, source.bundleID, source.title);
    return "screenCastTokens/" + digestOf(identity).toHex().left(24);
}

} // namespace

Frame LatestFrame::get() const
{
    const std::lock_guard lock(m_mutex);
    return m_frame;
}

void LatestFrame::set(Frame frame)
{
    const std::lock_guard lock(m_mutex);
    m_frame.swap(frame);
}

std::uint32_t displayIDOf(const QString& connector)
{
    return std::max(qFromBigEndian<std::uint32_t>(digestOf(connector).constData()), 1u);
}

X11Feed::X11Feed(ScreenSource source, int fps, LatestFrame& latest, ReportStatus report)
    : m_source(std::move(source))
    , m_fps(fps)
    , m_latest(latest)
    , m_thread(
          [this, onMain = ReportStatus(m_lifetime.onMain(std::move(report)))](const std::stop_token& stop) { run(stop, onMain); })
{
}

void X11Feed::run(const std::stop_token& stop, const ReportStatus& report)
{
    nameThisThread("korvi.screen");
    std::optional<X11Target> target;
    std::optional<QString> problem;
    std::optional<QString> reported = QString(); // unlike anything that can be reported
    Clock::time_point nextSearch;
    Clock::time_point lastPicture = Clock::now();
    for (auto tick = Clock::now(); !stop.stop_requested(); sleepUntil(tick, stop)) {
        if (tick >= nextSearch) {
            nextSearch = tick + searchInterval;
            if (!target || target->isBroken()) {
                target.reset();
                if (auto desktop = X11Desktop::connect())
                    target.emplace(m_source, std::move(desktop));
            }
            problem = target ? target->locate() : L("Capture impossible : le serveur d'affichage ne répond pas.");
        }
        // A grab fails now and then, when a window is resized or closed under it; the next search tells which.
        Frame frame = problem ? nullptr : target->grab();
        if (frame || problem)
            lastPicture = tick;
        else if (tick - lastPicture > 3 * searchInterval)
            problem = L("Cette source ne peut pas être capturée.");
        const bool isSettled = frame || problem;
        if (frame || (problem && !(target && target->isOnlyOutOfSight())))
            m_latest.set(std::move(frame));
        if (isSettled && std::exchange(reported, problem) != problem)
            report(problem);
        tick = problem ? std::max(nextSearch, Clock::now())
                       : std::max(tick + Clock::duration(std::chrono::seconds(1)) / std::max(m_fps.load(), 1), Clock::now());
    }
}

PortalFeed::PortalFeed(const ScreenSource& source, int fps, Scheduler& scheduler, LatestFrame& latest, ReportStatus report)
    : m_kind(source.kind == ScreenSource::Kind::display ? ScreenCastSession::Kind::display : ScreenCastSession::Kind::window)
    , m_tokenKey(tokenKeyOf(source))
    , m_scheduler(scheduler)
    , m_latest(latest)
    , m_report(std::move(report))
    , m_fps(fps)
{
    m_retry = m_scheduler.after(1, [this] { m_report(L("Choisis ce que tu partages dans la fenêtre du système.")); });
    ask();
}

PortalFeed::~PortalFeed()
{
    closeStream();
    m_latest.set(nullptr);
}

bool PortalFeed::pause()
{
    m_isPaused = true;
    m_retry.cancel();
    closeStream();
    // The last picture stays, since a screen on which nothing moves sends no other.
    return m_state == State::sharing;
}

void PortalFeed::resume(int fps)
{
    m_fps = fps;
    const bool wasPaused = std::exchange(m_isPaused, false);
    if (m_state == State::sharing)
        m_session->reopen();
    else if (m_state == State::ended && wasPaused)
        ask();
}

void PortalFeed::ask()
{
    m_state = State::asking;
    m_session = std::make_unique<ScreenCastSession>(
        m_kind, UserDefaults::value(m_tokenKey).toString(), [this](const ScreenCastSession::Cast& cast) { started(cast); },
        [this](ScreenCastSession::Ending ending) { ended(ending); });
}

void PortalFeed::started(const ScreenCastSession::Cast& cast)
{
    m_state = State::sharing;
    m_retry.cancel();
    if (cast.restoreToken.isEmpty())
        UserDefaults::remove(m_tokenKey);
    else
        UserDefaults::setValue(m_tokenKey, cast.restoreToken);
    closeStream();
    if (m_isPaused)
        return;
    const auto working = m_streamEvents.onMain([this] { m_report({}); });
    m_stream = std::make_unique<VideoStream>(cast.pipeWireSocket.fileDescriptor(), cast.node, m_fps,
        VideoStream::Callbacks{
            .onFrame =
                [this, working, isFirst = true](Frame frame) mutable {
                    m_latest.set(std::move(frame));
                    if (std::exchange(isFirst, false))
                        working();
                },
            .onEnded = m_streamEvents.onMain([this](int) { streamLost(); }),
        });
}

// What the user refused or stopped is never asked again unbidden: a dialog would keep coming up in the middle of a live.
void PortalFeed::ended(ScreenCastSession::Ending ending)
{
    using enum ScreenCastSession::Ending;
    m_state = State::ended;
    m_retry.cancel();
    closeStream();
    m_latest.set(nullptr);
    // Forgetting the choice lets the user make another one.
    if (ending != unavailable)
        UserDefaults::remove(m_tokenKey);
    if (m_isPaused)
        return;
    if (ending == unavailable) {
        m_retry = m_scheduler.after(portalRetryDelay, [this] { ask(); });
        return m_report(m_kind == ScreenCastSession::Kind::display
                ? L("Le partage d'écran est indisponible : installe le portail de ton bureau (xdg-desktop-portal).")
                : L("Ce bureau ne sait pas partager une fenêtre seule : choisis un écran entier."));
    }
    m_report(ending == closed
            ? L("Le partage a été arrêté. Pour le relancer, choisis une autre source puis reviens à celle-ci.")
            : L("Le partage n'a pas été autorisé. Pour le redemander, choisis une autre source puis reviens à celle-ci."));
}

void PortalFeed::streamLost()
{
    m_state = State::ended;
    closeStream();
    m_latest.set(nullptr);
    m_report(L("Le partage est interrompu : nouvel essai en cours…"));
    // By then a share that the user stopped has been reported as closed, which cancels this.
    m_retry = m_scheduler.after(portalRetryDelay, [this] { ask(); });
}

void PortalFeed::closeStream()
{
    m_stream.reset();
    m_streamEvents.renew();
}

} // namespace vellmore
