// The camera program with real viewers on the private desktop, fed by a sender in this process.
#include "platform/devices/FrameWire.h"
#include "support/CameraViewer.h"
#include "support/Pictures.h"

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>

namespace vellmore::test {
namespace {

constexpr QRgb red = 0xffe01010;
constexpr QRgb blue = 0xff1020e0;
constexpr QRgb cardBackground = 0xff0b0b0b;
const QSize landscape(1920, 1080);
const QSize portrait(1080, 1920);

// Sends one frame after another, at 30 a second, as the studio does, and connects again when the camera went away.
class StudioStandIn {
public:
    explicit StudioStandIn(Frame frame)
        : m_frame(std::move(frame))
        , m_thread([this](std::stop_token stop) { run(stop); })
    {
    }

    int sent() const { return m_sent; }
    bool isConnected() const { return m_isConnected; }

private:
    void run(const std::stop_token& stop)
    {
        std::unique_ptr<framewire::Sender> sender;
        while (!stop.stop_requested()) {
            if (!sender || !sender->isConnected())
                sender = framewire::Sender::connect(framewire::socketPath(), CameraProgram::path().toStdString());
            m_isConnected = sender && sender->isConnected();
            if (m_isConnected && sender->isWatched() && sender->send(*m_frame))
                ++m_sent;
            std::this_thread::sleep_for(std::chrono::milliseconds(33));
        }
    }

    Frame m_frame;
    std::atomic<int> m_sent = 0;
    std::atomic<bool> m_isConnected = false;
    std::jthread m_thread;
};

class Camera : public testing::Test {
protected:
    Camera()
    {
        EXPECT_TRUE(waitUntil([this] { return m_program->isReady(); })) << m_program->errors().toStdString();
    }

    static testing::AssertionResult seesProgram(CameraViewer& viewer, QPoint left, QPoint right)
    {
        const bool ok = waitUntil([&] {
            const Frame frame = viewer.latest();
            return shows(frame, left.x(), left.y(), red) && shows(frame, right.x(), right.y(), blue);
        });
        return ok ? testing::AssertionSuccess() : shows(viewer.latest(), left.x(), left.y(), red) << " at the left";
    }
    static bool seesCard(CameraViewer& viewer)
    {
        return waitUntil([&] { return shows(viewer.latest(), 10, 10, cardBackground, 2); });
    }
    static bool keepsRate(CameraViewer& viewer, int fps)
    {
        const int start = viewer.frameCount();
        return waitUntil([&] { return viewer.frameCount() > start + 2 * fps && std::abs(viewer.rate(fps) - fps) < 1.5; });
    }

    std::optional<CameraProgram> m_program{std::in_place};
};

TEST_F(Camera, ShowsTheProgramToTwoViewersAtItsRate)
{
    CameraViewer first(landscape, 30, scratchFolder());
    CameraViewer second(landscape, 30, scratchFolder());
    // Nobody sends yet: both see the card.
    EXPECT_TRUE(seesCard(first));
    EXPECT_TRUE(seesCard(second));

    const StudioStandIn studio(twoColourFrame(landscape, red, blue));
    EXPECT_TRUE(seesProgram(first, {100, 540}, {1800, 540}));
    EXPECT_TRUE(seesProgram(second, {100, 540}, {1800, 540}));
    EXPECT_TRUE(keepsRate(first, 30)) << first.rate();
    EXPECT_TRUE(keepsRate(second, 30)) << second.rate();
}

TEST_F(Camera, FitsTheProgramIntoThePortraitFormatAtSixty)
{
    CameraViewer tall(portrait, 60, scratchFolder());
    EXPECT_TRUE(seesCard(tall));
    const StudioStandIn studio(twoColourFrame(landscape, red, blue));
    // The landscape picture lies between black bars.
    EXPECT_TRUE(seesProgram(tall, {100, 960}, {1000, 960}));
    EXPECT_TRUE(shows(tall.latest(), 540, 100, 0xff000000, 0));
    EXPECT_TRUE(shows(tall.latest(), 540, 1820, 0xff000000, 0));
    EXPECT_TRUE(keepsRate(tall, 60)) << tall.rate();
}

TEST_F(Camera, AFrozenViewerHoldsUpNeitherTheOtherViewerNorTheSender)
{
    CameraViewer frozen(landscape, 30, scratchFolder());
    CameraViewer lively(landscape, 30, scratchFolder());
    const StudioStandIn studio(twoColourFrame(landscape, red, blue));
    ASSERT_TRUE(seesProgram(lively, {100, 540}, {1800, 540}));
    frozen.signal(SIGSTOP);
    const int sentBefore = studio.sent();
    // The frozen one keeps the buffers it had, and costs the other no frame: however slowly a loaded machine lets the camera
    // tick, and however often it keeps the lively one from a frame or two, before long the lively one gets sixty frames in
    // a row with at most one tick missing.
    const int start = lively.frameCount();
    long long span = 0;
    EXPECT_TRUE(waitUntil([&] {
        const std::vector<long long> ticks = lively.ticks();
        span = std::ssize(ticks) - 61 < start ? 0 : ticks.back() - ticks[ticks.size() - 61];
        return span > 0 && span <= 61;
    })) << "the last sixty frames came over "
        << span << " ticks";
    EXPECT_TRUE(shows(lively.latest(), 100, 540, red));
    EXPECT_GT(studio.sent(), sentBefore + 30);
    frozen.signal(SIGCONT);
}

TEST_F(Camera, ShowsTheCardWhenTheStudioGoesAndComesBackWhenTheProgramRestarts)
{
    CameraViewer viewer(landscape, 30, scratchFolder());
    std::optional<StudioStandIn> studio(std::in_place, twoColourFrame(landscape, red, blue));
    ASSERT_TRUE(seesProgram(viewer, {100, 540}, {1800, 540}));
    studio.reset(); // its socket closes, as when the studio is killed
    EXPECT_TRUE(seesCard(viewer));
    EXPECT_TRUE(waitUntil([&] { return m_program->errors().contains("Vellmore Live disconnected"); }));

    // The camera program killed: the sender notices, and finds the next one.
    studio.emplace(twoColourFrame(landscape, blue, red));
    ASSERT_TRUE(waitUntil([&] { return studio->isConnected(); }));
    m_program->signal(SIGKILL);
    EXPECT_TRUE(waitUntil([&] { return !studio->isConnected(); }));
    m_program.reset();
    m_program.emplace();
    ASSERT_TRUE(waitUntil([&] { return m_program->isReady(); }));
    CameraViewer again(landscape, 30, scratchFolder());
    EXPECT_TRUE(waitUntil([&] {
        const Frame frame = again.latest();
        return shows(frame, 100, 540, blue) && shows(frame, 1800, 540, red);
    }));
}

TEST_F(Camera, ClosesABadSenderAndKeepsServingTheGoodOne)
{
    CameraViewer viewer(landscape, 30, scratchFolder());
    const StudioStandIn studio(twoColourFrame(landscape, red, blue));
    ASSERT_TRUE(seesProgram(viewer, {100, 540}, {1800, 540}));

    const int bad = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    const std::string path = framewire::socketPath();
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(connect(bad, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const char garbage[] = "not a frame at all, just bytes";
    ASSERT_GT(send(bad, garbage, sizeof garbage, MSG_NOSIGNAL), 0);
    // The camera closes it: after what it said about watching, the socket ends.
    EXPECT_TRUE(waitUntil([&] {
        char said[8];
        return recv(bad, said, sizeof said, MSG_DONTWAIT) == 0;
    }));
    close(bad);
    EXPECT_TRUE(m_program->errors().contains("sender closed: it sent a message of 31 bytes"));
    EXPECT_TRUE(m_program->isRunning());
    EXPECT_TRUE(studio.isConnected());
    const int start = viewer.frameCount();
    EXPECT_TRUE(waitUntil([&] { return viewer.frameCount() > start + 10; }));
    EXPECT_TRUE(shows(viewer.latest(), 100, 540, red));
}

TEST_F(Camera, RefusesASenderThatIsNotTheStudio)
{
    // The shell's own process is of this user, but not the studio.
    ChildProcess other("python3",
        {"-c",
            QString("import socket,sys; s=socket.socket(socket.AF_UNIX, socket.SOCK_SEQPACKET); s.connect('%1'); "
                    "print(len(s.recv(8)), flush=True)")
                .arg(QString::fromStdString(framewire::socketPath()))});
    EXPECT_EQ(other.wait(), 0);
    EXPECT_EQ(other.output().trimmed(), "0");
    EXPECT_TRUE(m_program->errors().contains("sender refused: "));
    EXPECT_TRUE(m_program->errors().contains("python3"));
}

TEST_F(Camera, IsIdleWhileNobodyWatches)
{
    const StudioStandIn studio(twoColourFrame(landscape, red, blue));
    ASSERT_TRUE(waitUntil([&] { return studio.isConnected(); }));
    runFor(1);
    EXPECT_EQ(studio.sent(), 0); // it was told that nobody watches
    const auto cpuTicks = [&] {
        QFile stat(QString("/proc/%1/stat").arg(m_program->pid()));
        EXPECT_TRUE(stat.open(QIODevice::ReadOnly));
        const QList<QByteArray> fields = stat.readAll().split(')').last().split(' ');
        return fields[12].toLongLong() + fields[13].toLongLong(); // user and system time
    };
    const long long before = cpuTicks();
    runFor(2);
    EXPECT_LE(cpuTicks() - before, 2); // hundredths of a second
}

} // namespace
} // namespace vellmore::test
