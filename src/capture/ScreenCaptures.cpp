#include "capture/ScreenCaptures.h"

#include "base/SerialQueue.h"
#include "base/Text.h"
#include "capture/ScreenFeeds.h"
#include "capture/WindowChooser.h"
#include "platform/desktop/Applications.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace vellmore {
namespace {

constexpr QSize smallestOffered(300, 200);
constexpr double applicationPollInterval = 2;

std::vector<DesktopDisplay> connectedDisplays()
{
    if (const auto desktop = isWaylandSession() ? nullptr : X11Desktop::connect())
        return desktop->displays();
    std::vector<DesktopDisplay> displays;
    for (const QScreen* screen : QGuiApplication::screens())
        displays.push_back({screen->name(), QRect({}, screen->size() * screen->devicePixelRatio()), displays.empty()});
    return displays;
}

QString nameOf(const DesktopDisplay& display)
{
    QString name = display.connector;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == display.connector && !screen->model().isEmpty())
            name = screen->model();
    }
    return formatText("%@ (%d × %d)", name.isEmpty() ? L("Écran") : name, display.area.width(), display.area.height());
}

std::vector<ScreenCaptures::Window> listWindows()
{
    std::vector<ScreenCaptures::Window> offered;
    if (const auto desktop = X11Desktop::connect()) {
        for (const DesktopWindow& window : desktop->windows()) {
            const bool isLarge = window.size.width() > smallestOffered.width() && window.size.height() > smallestOffered.height();
            if (window.isOnScreen && isLarge && !window.appID.isEmpty())
                offered.push_back({window.appID, applications::displayName(window.appID), window.title});
        }
    }
    if (isWaylandSession()) {
        for (const RunningApp& app : applications::running()) {
            if (std::ranges::count(offered, app.id, &ScreenCaptures::Window::bundleID) == 0)
                offered.push_back({app.id, app.name, {}});
        }
    }
    std::ranges::sort(offered, {}, [](const ScreenCaptures::Window& window) { return std::tie(window.app, window.title); });
    return offered;
}

} // namespace

// On Wayland a display needs the portal. So does a window, unless its application still runs on the X server, as most music
// and editing programs do; then the user need not be asked.
class ScreenCaptures::Capture {
public:
    Capture(ScreenSource source, Scheduler& scheduler, ReportStatus report)
        : m_source(std::move(source))
        , m_scheduler(scheduler)
        , m_report(std::move(report))
    {
    }

    Frame frame() const
    {
        Frame frame = m_x11Frame.get();
        return frame ? frame : m_portalFrame.get();
    }

    void run(int fps)
    {
        m_fps = fps;
        const bool isDisplay = m_source.kind == ScreenSource::Kind::display;
        if (m_portal)
            m_portal->resume(fps);
        if (isWaylandSession() && isDisplay)
            return askPortal();
        if (m_x11)
            return m_x11->setFrameRate(fps);
        m_x11.emplace(m_source, fps, m_x11Frame, [this](const std::optional<QString>& problem) { x11Reported(problem); });
        if (isWaylandSession())
            m_poll = m_scheduler.every(applicationPollInterval, [this] { followApplication(); });
    }

    // False when nothing is lost by destroying the capture.
    bool pause()
    {
        m_poll.cancel();
        m_x11.reset();
        m_x11Frame.set(nullptr);
        return m_portal && m_portal->pause();
    }

private:
    void askPortal()
    {
        if (!m_portal)
            m_portal.emplace(m_source, m_fps, m_scheduler, m_portalFrame, m_report);
    }

    void x11Reported(const std::optional<QString>& problem)
    {
        if (!problem)
            m_portal.reset();
        if (!m_portal)
            m_report(problem && isWaylandSession() && !m_x11Frame.get() ? WindowChooser(m_source).whyNoWindow() : problem);
    }

    // An application that has only just started gets one more period to show a window on the X server.
    void followApplication()
    {
        if (m_x11Frame.get()) {
            m_wasRunning = false;
            return;
        }
        const WindowChooser chooser(m_source);
        const auto isWanted = [&](const QString& appID) { return chooser.isWantedApplication(appID); };
        const bool isRunning = std::ranges::any_of(applications::running(), isWanted, &RunningApp::id);
        if (std::exchange(m_wasRunning, isRunning) && isRunning && !hasX11Window(isWanted)) {
            askPortal();
        } else if (!isRunning && m_portal) {
            m_portal.reset();
            m_report(chooser.whyNoWindow());
        }
    }

    static bool hasX11Window(const std::function<bool(const QString&)>& isWanted)
    {
        const auto desktop = X11Desktop::connect();
        return desktop && std::ranges::any_of(desktop->windows(), isWanted, &DesktopWindow::appID);
    }

    const ScreenSource m_source;
    Scheduler& m_scheduler;
    const ReportStatus m_report;
    int m_fps = 30;
    bool m_wasRunning = true;
    LatestFrame m_x11Frame;
    LatestFrame m_portalFrame;
    std::optional<X11Feed> m_x11;
    std::optional<PortalFeed> m_portal;
    Timer m_poll;
};

std::vector<ScreenCaptures::Display> ScreenCaptures::availableDisplays()
{
    std::vector<Display> displays;
    for (const DesktopDisplay& display : connectedDisplays())
        displays.push_back({displayIDOf(display.connector), nameOf(display)});
    return displays;
}

std::uint32_t ScreenCaptures::mainDisplayID()
{
    const std::vector<DesktopDisplay> displays = connectedDisplays();
    return displays.empty() ? 0 : displayIDOf(displays.front().connector);
}

void ScreenCaptures::availableWindows(std::function<void(std::vector<Window>)> done)
{
    static SerialQueue queue("korvi.windows");
    queue.post(
        [done = std::move(done)]() mutable { postToMain([done = std::move(done), windows = listWindows()] { done(windows); }); });
}

ScreenCaptures::ScreenCaptures(Scheduler& scheduler)
    : m_scheduler(scheduler)
{
}

ScreenCaptures::~ScreenCaptures() = default;

void ScreenCaptures::sync(const std::set<ScreenSource>& sources, int fps, bool restart)
{
    std::vector<ScreenSource> unwanted;
    for (const auto& [source, capture] : m_captures) {
        if (!sources.contains(source))
            unwanted.push_back(source);
        else if (restart)
            capture->run(fps);
    }
    for (const ScreenSource& source : unwanted)
        remove(source);
    for (const ScreenSource& source : sources) {
        if (!m_captures.contains(source))
            add(source, fps);
    }
}

void ScreenCaptures::stopAll()
{
    sync({}, 0, false);
    m_paused.clear();
}

Frame ScreenCaptures::frame(const ScreenSource& source) const
{
    const std::lock_guard lock(m_mutex);
    const auto capture = m_captures.find(source);
    return capture == m_captures.end() ? nullptr : capture->second->frame();
}

void ScreenCaptures::add(const ScreenSource& source, int fps)
{
    const auto report = [this, source](const std::optional<QString>& problem) {
        if (onState)
            onState(source, problem);
    };
    auto paused = m_paused.extract(source);
    auto capture = paused ? std::move(paused.mapped()) : std::make_unique<Capture>(source, m_scheduler, report);
    capture->run(fps);
    const std::lock_guard lock(m_mutex);
    m_captures.emplace(source, std::move(capture));
}

// Some desktops hand out a restore token and then ignore it. They would ask again at each change of scene, so a session that
// the user granted is kept.
void ScreenCaptures::remove(const ScreenSource& source)
{
    std::unique_lock lock(m_mutex);
    auto entry = m_captures.extract(source);
    lock.unlock();
    if (entry.mapped()->pause())
        m_paused.insert(std::move(entry));
    if (onState)
        onState(source, {});
}

} // namespace vellmore
