// Displays and windows of a real X server, and a display of a real Wayland compositor through its portal.
#include "base/Files.h"
#include "capture/ScreenCaptures.h"
#include "support/Pictures.h"

#include <QWidget>

namespace vellmore::test {
namespace {

constexpr QRgb red = 0xffff0000;
constexpr QRgb blue = 0xff0000ff;

// Another application's window, of one colour.
class ForeignWindow : public ChildProcess {
public:
    ForeignWindow(
        const QString& application, const QString& title, const QString& colour, const QString& geometry = "400x300+100+100")
        : ChildProcess(
            "xmessage", {"-name", application, "-title", title, "-bg", colour, "-geometry", geometry, "-buttons", "", " "})
        , m_handle(run("xdotool", {"search", "--sync", "--onlyvisible", "--name", '^' + title + '$'}).trimmed())
    {
    }

    void send(const QString& command, const QStringList& arguments = {})
    {
        run("xdotool", QStringList{command, m_handle} + arguments);
    }
    void rename(const QString& title) { run("xdotool", {"set_window", "--name", title, m_handle}); }

private:
    const QString m_handle;
};

class Screens : public testing::Test {
protected:
    Screens()
    {
        m_captures.onState = [this](const ScreenSource& source, const std::optional<QString>& problem) {
            m_statuses[source] = problem.value_or(QString());
        };
    }

    testing::AssertionResult comesToShow(const ScreenSource& source, QRgb colour, QPoint at = {200, 200})
    {
        const auto isShown = [&] { return shows(m_captures.frame(source), at.x(), at.y(), colour); };
        if (waitUntil([&] { return isShown() && m_statuses[source].isEmpty(); }))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << isShown().message() << "; " << m_statuses[source];
    }

    testing::AssertionResult comesToSay(const ScreenSource& source, const char* words)
    {
        return testing::AssertionResult(waitUntil([&] { return m_statuses[source].contains(words); })) << m_statuses[source];
    }

    std::map<ScreenSource, QString> m_statuses;
    ScreenCaptures m_captures;
};

TEST_F(Screens, ADisplayShowsThePointerButNotOurFloatingWindows)
{
    const ForeignWindow window("notes", "Notes", "red", "800x600+0+0");
    QWidget floating(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint);
    QWidget ordinary(nullptr, Qt::FramelessWindowHint);
    floating.setGeometry(150, 150, 100, 100);
    ordinary.setGeometry(900, 150, 100, 100);
    for (QWidget* widget : {&floating, &ordinary}) {
        widget->setPalette(QColor(blue));
        widget->show();
    }
    const auto displays = ScreenCaptures::availableDisplays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].id, ScreenCaptures::mainDisplayID());
    const auto main = ScreenSource::display(0);
    const auto numbered = ScreenSource::display(displays[0].id);
    const auto unplugged = ScreenSource::display(7);
    m_captures.sync({main, numbered, unplugged}, 15, false);

    ASSERT_TRUE(comesToShow(numbered, blue, {950, 200}));
    ASSERT_TRUE(comesToShow(main, blue, {950, 200}));
    EXPECT_TRUE(comesToShow(main, red));
    EXPECT_EQ(m_captures.frame(main)->size(), QSize(1920, 1080));
    EXPECT_TRUE(comesToSay(unplugged, "plus branché"));

    run("xdotool", {"mousemove", "500", "400"});
    EXPECT_TRUE(waitUntil([&] { return !shows(m_captures.frame(main), 501, 403, red); }));

    m_captures.stopAll();
    EXPECT_FALSE(m_captures.frame(main));
    EXPECT_EQ(m_statuses[unplugged], "");
}

TEST_F(Screens, AWindowIsFollowedUnderOthersThroughResizingClosingAndReopening)
{
    std::optional<ForeignWindow> window(std::in_place, "firefox", "Slides", "red");
    const ForeignWindow mail("firefox", "Mail", "blue", "900x700+0+0");
    const ForeignWindow palette("firefox", "Tiny", "blue", "300x200+0+0");
    std::vector<ScreenCaptures::Window> offered;
    ScreenCaptures::availableWindows([&](auto windows) { offered = windows; });
    ASSERT_TRUE(waitUntil([&] { return !offered.empty(); }));
    ASSERT_EQ(
        offered, (decltype(offered){{"org.mozilla.firefox", "Firefox", "Mail"}, {"org.mozilla.firefox", "Firefox", "Slides"}}));

    const auto source = ScreenSource::window("org.mozilla.firefox", "Slides");
    m_captures.sync({source}, 30, false);
    ASSERT_TRUE(comesToShow(source, red));
    EXPECT_EQ(m_captures.frame(source)->size(), QSize(400, 300));

    window->rename("Page 2");
    window->send("windowsize", {"600", "500"});
    EXPECT_TRUE(comesToShow(source, red, {550, 450}));

    window->send("windowminimize");
    EXPECT_TRUE(comesToSay(source, "réduite"));
    EXPECT_TRUE(m_captures.frame(source));
    window->send("windowactivate");
    EXPECT_TRUE(comesToShow(source, red));

    window.reset();
    EXPECT_TRUE(comesToSay(source, "introuvable"));
    EXPECT_FALSE(m_captures.frame(source));
    window.emplace("firefox", "Slides", "red");
    EXPECT_TRUE(comesToShow(source, red));
}

TEST_F(Screens, FindsTheMusicProgramTheGuestAndTheFrontmostEditor)
{
    const auto guest = ScreenSource::window("com.hnc.Discord", {});
    m_captures.sync({ScreenSource::logic(), ScreenSource::anyEditor(), guest}, 15, false);
    EXPECT_TRUE(comesToSay(ScreenSource::logic(), "Ouvre"));
    EXPECT_TRUE(comesToSay(guest, "Discord"));

    const ForeignWindow session("ardour", "Session", "red", "700x500");
    const ForeignWindow plugin("ardour", "Reverb", "blue");
    const ForeignWindow call("discord", "Call", "blue");
    ForeignWindow film("kdenlive", "Film", "red", "700x500");
    const ForeignWindow photo("gimp", "Photo", "blue");
    EXPECT_TRUE(comesToShow(ScreenSource::logic(), red));
    EXPECT_TRUE(comesToShow(guest, blue));
    EXPECT_TRUE(comesToShow(ScreenSource::anyEditor(), blue));
    film.send("windowactivate");
    EXPECT_TRUE(comesToShow(ScreenSource::anyEditor(), red));
}

// A compositor with one plain blue display. Its portal's picker is a script, which counts the times the user is asked.
class WaylandDesktop {
public:
    WaylandDesktop()
    {
        answer("HEADLESS-1");
        writeFileAtomically(
            m_folder + "/sway", "xwayland disable\noutput HEADLESS-1 resolution 640x360 bg #0000ff solid_color\n");
        writeFileAtomically(m_folder + "/portal",
            QString("[screencast]\nchooser_type=simple\nchooser_cmd=cat %1/answer; echo >>%1/asked\n").arg(m_folder).toUtf8());
        const QMap<QString, QString> environment{{"WLR_BACKENDS", "headless"}, {"WLR_RENDERER", "pixman"},
            {"WLR_LIBINPUT_NO_DEVICES", "1"}, {"XDG_CURRENT_DESKTOP", "sway"}, {"XDG_RUNTIME_DIR", m_folder}};
        // It refuses to run as root.
        m_compositor.emplace(
            "unshare", QStringList{"--map-user=1000", "--map-group=1000", "sway", "-c", m_folder + "/sway"}, environment);
        EXPECT_TRUE(waitUntil([&] { return QFile::exists(m_folder + "/wayland-1"); })) << m_compositor->errors().data();
        m_backend.emplace("/usr/libexec/xdg-desktop-portal-wlr", QStringList{"-c", m_folder + "/portal"},
            QMap<QString, QString>{{"WAYLAND_DISPLAY", m_folder + "/wayland-1"},
                {"LD_PRELOAD", QCoreApplication::applicationDirPath() + "/libscreencopy_shim.so"}});
        EXPECT_TRUE(waitUntil([] {
            return run("dbus-send", {"--print-reply", "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.ListNames"})
                .contains("desktop.wlr");
        })) << m_backend->errors().data();
        m_portal.emplace(
            "/usr/libexec/xdg-desktop-portal", QStringList(), QMap<QString, QString>{{"XDG_CURRENT_DESKTOP", "sway"}});
    }

    // What the desktop's programs said, for a test that failed.
    ~WaylandDesktop()
    {
        if (testing::Test::HasFailure()) {
            std::fprintf(stderr, "sway:\n%s\nportal backend:\n%s\nportal:\n%s\n", m_compositor->errors().data(),
                m_backend->errors().data(), m_portal->errors().data());
        }
    }

    void answer(const QByteArray& display) { writeFileAtomically(m_folder + "/answer", display); }
    void paint(const QString& colour) const
    {
        const QString socket = QDir(m_folder).entryInfoList({"sway-ipc*"}, QDir::System).value(0).filePath();
        run("swaymsg", {"-s", socket, "output HEADLESS-1 bg " + colour + " solid_color"});
    }
    qint64 timesAsked() const { return QFileInfo(m_folder + "/asked").size(); }

private:
    const QString m_folder = scratchFolder();
    std::optional<ChildProcess> m_compositor, m_backend, m_portal;
};

class WaylandScreens : public Screens {
protected:
    WaylandScreens() { qputenv("XDG_SESSION_TYPE", "wayland"); }
    ~WaylandScreens() override { qputenv("XDG_SESSION_TYPE", "x11"); }

    // The compositor sends a picture only when something on the display changes, and PipeWire now and then starts the
    // portal's side of a new stream a moment before it counts ours in, which then misses that one picture. So the colour
    // is painted again each second until it shows, though not while the stream is being set up: the portal can lose its
    // compositor when the display changes while it hands a stream its buffers.
    testing::AssertionResult comesToShowOnceDrawn(const WaylandDesktop& desktop, const QString& colour, QRgb rgb)
    {
        const auto isShown = [&] { return shows(m_captures.frame(m_display), 200, 200, rgb) && m_statuses[m_display].isEmpty(); };
        if (waitUntil(isShown, 2))
            return testing::AssertionSuccess();
        for (int second = 0; second < 28; ++second) {
            desktop.paint(colour);
            if (waitUntil(isShown, 1))
                return testing::AssertionSuccess();
        }
        return comesToShow(m_display, rgb);
    }

    const ScreenSource m_display = ScreenSource::display(0);
};

TEST_F(WaylandScreens, ADisplayIsAskedForOnceWhateverTheScenesAndRatesDo)
{
    m_captures.sync({m_display}, 30, false);
    ASSERT_TRUE(comesToSay(m_display, "indisponible"));
    const WaylandDesktop desktop;
    ASSERT_TRUE(waitUntil([&] { return desktop.timesAsked() == 1; }));
    ASSERT_TRUE(comesToShowOnceDrawn(desktop, "#0000ff", blue));
    EXPECT_EQ(m_captures.frame(m_display)->size(), QSize(640, 360));

    m_captures.sync({}, 30, false);
    EXPECT_FALSE(m_captures.frame(m_display));
    desktop.paint("#ff0000");
    m_captures.sync({m_display}, 30, false);
    EXPECT_TRUE(comesToShowOnceDrawn(desktop, "#ff0000", red));

    m_captures.sync({m_display}, 60, true);
    EXPECT_TRUE(comesToShowOnceDrawn(desktop, "#0000ff", blue));
    EXPECT_EQ(desktop.timesAsked(), 1);
}

TEST_F(WaylandScreens, ARefusalStandsUntilTheSourceIsChosenAgain)
{
    WaylandDesktop desktop;
    desktop.answer("");
    m_captures.sync({m_display}, 30, false);
    ASSERT_TRUE(comesToSay(m_display, "pas été autorisé"));
    m_captures.sync({m_display}, 60, true);
    runFor(0.5);
    EXPECT_EQ(desktop.timesAsked(), 1);

    desktop.answer("HEADLESS-1");
    m_captures.sync({}, 30, false);
    m_captures.sync({m_display}, 30, false);
    EXPECT_TRUE(comesToShowOnceDrawn(desktop, "#0000ff", blue));
}

TEST_F(WaylandScreens, AWindowIsNeverReplacedByAWholeDisplay)
{
    const WaylandDesktop desktop;
    const QString program = scratchFolder() + "/skypeforlinux";
    ASSERT_TRUE(QFile::copy("/bin/sleep", program));
    const ChildProcess nativeApplication(program, {"200"});
    const auto guest = ScreenSource::window("com.skype.skype", {});
    m_captures.sync({guest}, 30, false);
    EXPECT_TRUE(comesToSay(guest, "fenêtre seule"));
    EXPECT_EQ(desktop.timesAsked(), 0);

    const ForeignWindow onTheXServer("skype", "Call", "red");
    EXPECT_TRUE(comesToShow(guest, red));
}

} // namespace
} // namespace vellmore::test
