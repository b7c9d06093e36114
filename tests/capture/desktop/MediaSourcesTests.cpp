// Looping files, and pages served over loopback to the real browser engine.
#include "base/AppPaths.h"
#include "base/Files.h"
#include "capture/MediaSources.h"
#include "support/FileLease.h"
#include "support/LoopbackServer.h"
#include "support/Pictures.h"

#include <QApplication>

#include <csignal>
#include <sys/syscall.h>

namespace vellmore::test {
namespace {

ServedAnswer html(const QByteArray& body)
{
    return {.body = "<!doctype html><body style='margin:0'>" + body, .headers = {{"Content-Type", "text/html"}}};
}

QStringList ownThreads()
{
    QStringList names;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (QFile name("/proc/self/task/" + task + "/comm"); name.open(QIODevice::ReadOnly))
            names << name.readAll().trimmed();
    }
    return names;
}

// The engine's processes all descend from this one, in its session.
void killPageProcesses()
{
    for (const QByteArray& pid :
        run("pgrep", {"--session", "0", "--full", "QtWebEngineProcess --type=renderer"}).trimmed().split('\n'))
        kill(pid.toInt(), SIGKILL);
}

TEST(VideoPlayers, PlaysAFileOnceItIsMendedAndLetsGoOfIt)
{
    const QString path = AppPaths::overlays() + "/loop.mp4";
    writeFileAtomically(path, "not a video");
    VideoPlayers players;
    players.sync({"loop.mp4"});
    runFor(0.2);
    EXPECT_FALSE(players.frame("loop.mp4"));

    run("ffmpeg", {"-v", "error", "-f", "lavfi", "-i", "color=c=0xc86432:s=64x48:r=10:d=0.3", path + ".mp4"});
    writeFileAtomically(path, readFile(path + ".mp4").value());
    ASSERT_TRUE(waitUntil([&] { return bool(shows(players.frame("loop.mp4"), 5, 5, 0xffc86432)); }));
    players.sync({"loop.mp4", "missing.mp4"});
    std::set<std::uint64_t> seen;
    EXPECT_TRUE(waitUntil([&] {
        const Frame frame = players.frame("loop.mp4");
        EXPECT_TRUE(frame);
        return !frame || (seen.insert(frame->serial()), seen.size() > 7);
    }));

    players.sync({});
    EXPECT_FALSE(players.frame("loop.mp4"));
    EXPECT_TRUE(waitUntil([] { return !ownThreads().contains("korvi.video"); }));
}

// A player's thread that cannot stop at once, here opening a file as slow as a stuck disk, does not hold up the main
// thread when its file leaves the scenes.
TEST(VideoPlayers, LetGoOfAPlayerWithoutWaitingForItsThread)
{
    const QString path = AppPaths::overlays() + "/held.mp4";
    writeFileAtomically(path, "not a video");
    FileLease lease(path);
    ASSERT_TRUE(lease.isHeld());
    const auto isStuckOpening = [] {
        for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString folder = "/proc/self/task/" + task;
            if (readFile(folder + "/comm").value_or("").trimmed() == "korvi.video"
                && readFile(folder + "/syscall").value_or("").startsWith(QByteArray::number(SYS_openat) + ' '))
                return true;
        }
        return false;
    };
    VideoPlayers players;
    players.sync({"held.mp4"});
    ASSERT_TRUE(waitUntil(isStuckOpening));

    players.sync({});
    EXPECT_FALSE(lease.gaveUpByItself()) << "the main thread waited for the player's thread";
    EXPECT_FALSE(players.frame("held.mp4"));
    lease.giveUp();
}

class WebPages : public testing::Test {
protected:
    void show(const QString& url, QSize size = {320, 200})
    {
        m_item.url = url;
        m_pages.sync({{m_item, size}});
    }

    testing::AssertionResult comesToShow(int x, int y, QRgb colour)
    {
        const auto isShown = [&] { return shows(m_pages.image(m_item.id), x, y, colour, 2); };
        return waitUntil([&] { return bool(isShown()); }, 60) ? testing::AssertionSuccess() : isShown();
    }

    LoopbackServer m_server;
    BrowserItem m_item;
    BrowserSources m_pages;
};

TEST_F(WebPages, AreTransparentAnimatedAndAtTheElementsSize)
{
    m_server.on("GET /alert",
        html("<style>@keyframes slide { to { margin-left: 200px } }</style>"
             "<div style='width:50vw;height:50px;background:rgba(255,0,0,.5)'></div>"
             "<div style='width:20px;height:20px;background:lime;animation:slide 2s linear infinite'></div>"));
    show(m_server.url("/alert"));
    ASSERT_TRUE(comesToShow(150, 10, 0x80800000));
    EXPECT_TRUE(comesToShow(170, 10, 0));

    std::set<int> positions;
    EXPECT_TRUE(waitUntil([&] {
        const Frame image = m_pages.image(m_item.id);
        int x = 0;
        while (x < 300 && pixelAt(image, x, 60) == 0)
            ++x;
        return positions.insert(x), positions.size() > 30;
    }));

    show(m_item.url, {640, 100});
    EXPECT_TRUE(comesToShow(310, 10, 0x80800000));
    EXPECT_EQ(m_server.requests("GET /alert").size(), 1u);
    m_pages.sync({});
    EXPECT_FALSE(m_pages.image(m_item.id));
}

TEST_F(WebPages, ComeBackAfterAnOutageAndAfterTheirProcessDies)
{
    m_server.on("GET /", ServedAnswer{.status = 503, .body = "Down"});
    show(m_server.url("/"));
    ASSERT_TRUE(waitUntil([&] { return m_server.requests("GET /").size() >= 2; }, 60));
    EXPECT_TRUE(waitUntil([&] { return !m_pages.image(m_item.id); }));
    m_server.on("GET /", html("<div style='height:50px;background:red'></div>"));
    ASSERT_TRUE(comesToShow(10, 10, 0xffff0000));
    EXPECT_TRUE(waitUntil([&] {
        const Frame before = m_pages.image(m_item.id);
        runFor(0.5);
        return m_pages.image(m_item.id) == before;
    })) << "a still page must cost nothing";

    m_server.on("GET /", html("<div style='height:50px;background:blue'></div>"));
    killPageProcesses();
    EXPECT_TRUE(comesToShow(10, 10, 0xff0000ff));
    EXPECT_TRUE(comesToShow(10, 100, 0));
}

TEST_F(WebPages, GetNoMicrophoneWindowOrLocalFile)
{
    m_server.on("GET /",
        html("<script>const popUp = open('/pop-up'); navigator.mediaDevices.getUserMedia({audio: true})"
             ".then(() => 'granted', error => error.name).then(answer => fetch(`/told?${answer}&${popUp}`))</script>"));
    show(m_server.url("/"));
    ASSERT_TRUE(waitUntil([&] { return !m_server.requests("GET /told").empty(); }, 60));
    EXPECT_EQ(m_server.requests("GET /told")[0].target, "/told?NotAllowedError&null");

    show("file:///etc/passwd");
    runFor(1);
    EXPECT_FALSE(m_pages.image(m_item.id));
}

// A page takes long to make and to end, and the first one starts the browser engine: however many a scene change brings
// in or takes out, its own turn of the main loop makes and ends none, and each turn after it one at most.
TEST(WebPageTurns, AreOneAPageAndNoneInTheChangesOwn)
{
    LoopbackServer server;
    server.on("GET /",
        html("<style>@keyframes blink { to { opacity: 0 } }</style>"
             "<div style='height:50px;background:red;animation:blink 0.1s infinite alternate'></div>"));
    ManualScheduler clock;
    BrowserSources pages(clock);
    std::vector<BrowserSources::Request> requests(3);
    for (auto& [item, size] : requests) {
        item.url = server.url("/");
        size = {64, 64};
    }
    const auto livePages = [] {
        return std::ranges::count_if(
            QApplication::topLevelWidgets(), [](const QWidget* widget) { return widget->inherits("QWebEngineView"); });
    };
    // The number of pages after the change, then after each turn that follows, until there are `goal`.
    const auto turnByTurn = [&](qsizetype goal) {
        std::vector<qsizetype> counts{livePages()};
        for (int turn = 0; turn < 100 && counts.back() != goal && clock.fireNext(); ++turn)
            counts.push_back(livePages());
        return counts;
    };
    const auto byOneAtMost = [](const std::vector<qsizetype>& counts) {
        return std::ranges::adjacent_find(counts, [](qsizetype before, qsizetype after) { return std::abs(after - before) > 1; })
            == counts.end();
    };

    pages.sync(requests);
    const std::vector<qsizetype> comingIn = turnByTurn(3);
    EXPECT_EQ(comingIn.front(), 0);
    EXPECT_EQ(comingIn.back(), 3);
    EXPECT_TRUE(byOneAtMost(comingIn)) << testing::PrintToString(comingIn);
    // Loaded, each page asks for its first picture at once; the pictures are not taken yet when the pages go.
    ASSERT_TRUE(waitUntil([&] { return server.requests("GET /").size() == 3; }));
    runFor(0.5);

    const auto showsNone = [&] {
        return std::ranges::none_of(requests, [&](const auto& request) { return bool(pages.image(request.first.id)); });
    };
    pages.sync({});
    EXPECT_TRUE(showsNone());
    const std::vector<qsizetype> goingOut = turnByTurn(0);
    EXPECT_EQ(goingOut.front(), 3);
    EXPECT_EQ(goingOut.back(), 0);
    EXPECT_TRUE(byOneAtMost(goingOut)) << testing::PrintToString(goingOut);
    clock.advance(1);
    EXPECT_TRUE(showsNone()) << "a page that goes shows nothing more";

    pages.sync({requests[0]});
    EXPECT_TRUE(waitUntil([&] {
        clock.advance(0.02);
        return bool(shows(pages.image(requests[0].first.id), 10, 10, 0xffff0000, 2));
    }));
}

} // namespace
} // namespace vellmore::test
