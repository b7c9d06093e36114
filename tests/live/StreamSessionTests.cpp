// Stream sessions against a real ingest server, with ffprobe as the judge.
#include "base/Files.h"
#include "live/StreamSession.h"
#include "support/MediaProbe.h"
#include "support/RtmpServer.h"
#include "support/TestProgram.h"

#include <QDir>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QTcpServer>
#include <QUdpSocket>

#include <gmock/gmock.h>

namespace vellmore::test {
namespace {

using State = StreamSession::State;
using Kind = State::Kind;

} // namespace
} // namespace vellmore::test

namespace vellmore {

void PrintTo(const StreamSession::State& state, std::ostream* out)
{
    constexpr const char* kinds[] = {"reconnecting", "failed", "connecting", "live", "stopped"};
    *out << kinds[int(state.kind)] << (state.text.isEmpty() ? "" : " \"" + state.text.toStdString() + '"');
}

} // namespace vellmore

namespace vellmore::test {
namespace {

constexpr int fps = 30;
constexpr int videoKbps = 2000;
const QString refusedText = "Connexion refusée : vérifie le serveur et la clé";

// The pause is long enough for the server to name two connections' files apart.
StreamOptions patient()
{
    return {.retrySeconds = 1.1, .link = {.connectSeconds = 60, .stallSeconds = 60}};
}

DestinationConfig destination(const QString& server, bool adaptive = false)
{
    return {
        .server = server, .videoKbps = videoKbps, .audioKbps = 128, .resolution = OutputResolution::p720, .adaptive = adaptive};
}

// A started session, with the program that feeds it and the states that it reported.
class Stream {
public:
    Stream(
        const DestinationConfig& config, const QString& key, const StreamOptions& options = patient(), QSize canvas = {1280, 720})
        : session(config, key, fps, options)
        , program(canvas, fps)
    {
        session.onState = [this](const State& state) {
            const std::lock_guard lock(m_mutex);
            m_states.push_back(state);
        };
        program.onFrame = [this](const Frame& frame) { session.push(frame); };
        program.onSound = [this](const Sound& block) { session.push(block, block->time); };
        session.start();
    }

    std::vector<State> states() const
    {
        const std::lock_guard lock(m_mutex);
        return m_states;
    }

    bool is(Kind kind) const { return !states().empty() && states().back().kind == kind; }
    bool reaches(Kind kind) const
    {
        return waitUntil([&] { return is(kind); }, 60);
    }

    bool stop()
    {
        session.stop();
        return reaches(Kind::stopped);
    }

    // Never runs a second ahead of the server, so that no frame is dropped however slow the machine.
    bool deliver(const RtmpServer& server, const QString& key, double seconds)
    {
        const double start = program.position();
        return waitUntil(
            [&] {
                const double received = server.recordedSeconds(key);
                while (program.position() - start < received + 0.95)
                    program.step();
                return received >= seconds;
            },
            120);
    }

    // At the pace of a real program.
    bool playUntil(const std::function<bool()>& condition)
    {
        const double origin = hostSeconds() - program.position();
        return waitUntil(
            [&] {
                if (program.position() < hostSeconds() - origin)
                    program.step();
                return condition();
            },
            120);
    }

    StreamSession::Stats stats() const { return session.stats().value_or(StreamSession::Stats()); }

private:
    mutable std::mutex m_mutex;
    std::vector<State> m_states;

public:
    StreamSession session;
    TestProgram program;
};

// Takes the place of this machine's name servers in the test's own network. It hears every question and answers none,
// as behind a route that went dead, until it is told to say that no name exists.
class SilentNameServer {
public:
    static constexpr quint16 port = 53;

    SilentNameServer()
    {
        // The longest that the resolver allows, so that a lookup outlasts any test.
        qputenv("RES_OPTIONS", "timeout:30 attempts:5");
        for (const QHostAddress& address : configuredServers()) {
            if (!address.isLoopback())
                run("/sbin/ip", {"address", "add", address.toString(), "dev", "lo"});
            auto& socket = *m_sockets.emplace_back(std::make_unique<QUdpSocket>());
            EXPECT_TRUE(socket.bind(address, port)) << address.toString() << ": " << socket.errorString();
            QObject::connect(&socket, &QUdpSocket::readyRead, [this, &socket] { hear(socket); });
        }
    }

    int questions() const { return m_questions; }

    // While on, answers what was asked and what will be.
    void denyEveryName(bool on)
    {
        m_denying = on;
        for (const auto& socket : m_sockets)
            hear(*socket);
    }

private:
    static std::vector<QHostAddress> configuredServers()
    {
        std::vector<QHostAddress> servers;
        const QRegularExpression line("^\\s*nameserver\\s+(\\S+)", QRegularExpression::MultilineOption);
        for (const auto& match : line.globalMatch(QString::fromUtf8(readFile("/etc/resolv.conf").value_or(""))))
            servers.emplace_back(match.captured(1));
        if (servers.empty())
            servers.emplace_back(QHostAddress::LocalHost); // the resolver's own default
        return servers;
    }

    void hear(QUdpSocket& socket)
    {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram question = socket.receiveDatagram();
            ++m_questions;
            m_unanswered.push_back(question);
        }
        if (!m_denying)
            return;
        for (const QNetworkDatagram& question : std::exchange(m_unanswered, {}))
            socket.writeDatagram(question.makeReply(noSuchName(question.data())));
    }

    // The question itself, marked as an answer from a server that knows no such name.
    static QByteArray noSuchName(QByteArray message)
    {
        constexpr int header = 12;
        constexpr char isAnswer = char(0x80), canRecurse = char(0x80), nameError = 3;
        if (message.size() < header)
            return {};
        message[2] = char(message[2] | isAnswer);
        message[3] = char(canRecurse | nameError);
        return message;
    }

    std::vector<std::unique_ptr<QUdpSocket>> m_sockets;
    std::vector<QNetworkDatagram> m_unanswered;
    int m_questions = 0;
    bool m_denying = false;
};

// Whether any thread of this process still belongs to a stream session.
bool streamThreadsRemain()
{
    for (const QString& thread : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (readFile("/proc/self/task/" + thread + "/comm").value_or("").startsWith("korvi.stream"))
            return true;
    }
    return false;
}

// The video rate of each whole second of the stream.
std::vector<int> kbpsBySecond(const QString& path)
{
    std::map<int, std::pair<int, int>> seconds; // bytes, frames
    for (const PacketInfo& packet : packetsOf(path)) {
        seconds[int(packet.time)].first += packet.bytes;
        ++seconds[int(packet.time)].second;
    }
    std::vector<int> rates;
    for (const auto& [second, tally] : seconds) {
        if (tally.second >= fps - 1)
            rates.push_back(tally.first * 8 / 1000);
    }
    return rates;
}

TEST(StreamSession, PublishesWhatThePlatformsAskFor)
{
    RtmpServer server;
    Stream stream(destination("  " + server.url() + "/\n"), "key", patient(), {1920, 1080});
    ASSERT_TRUE(stream.reaches(Kind::live));
    stream.session.push(toneBlock(440, 1, 0, 4800), hostTime()); // before the first frame
    ASSERT_TRUE(stream.deliver(server, "key", 8.2));
    EXPECT_EQ(stream.stats().dropped, 0);
    ASSERT_TRUE(stream.stop());
    EXPECT_EQ(stream.states(), (std::vector{State::connecting(), State::live(), State::stopped()}));
    EXPECT_FALSE(stream.session.stats());
    ASSERT_TRUE(waitUntil([&] { return !server.isPublishing("key"); }));

    const QString file = server.recordings("key").last();
    const MediaInfo info = probe(file);
    const TrackInfo expected{{"codec_name", "h264"}, {"profile", "High"}, {"width", "1280"}, {"height", "720"},
        {"has_b_frames", "0"}, {"pix_fmt", "yuv420p"}, {"color_range", "tv"}, {"color_space", "bt709"},
        {"color_primaries", "bt709"}, {"color_transfer", "bt709"}};
    for (const QString& name : expected.keys())
        EXPECT_EQ(info.video.at(0)[name], expected[name]) << name;
    EXPECT_EQ(info.sound.at(0)["codec_name"], "aac");
    EXPECT_EQ(info.sound.at(0)["sample_rate"], "48000");
    EXPECT_EQ(info.sound.at(0)["channels"], "2");
    EXPECT_THAT(keyFrameTimes(file), testing::Pointwise(testing::DoubleNear(0.04), {0, 2, 4, 6, 8}));
    const std::vector<int> rates = kbpsBySecond(file);
    EXPECT_NEAR(std::accumulate(rates.begin() + 2, rates.begin() + 8, 0) / 6, videoKbps, videoKbps / 10);
    const QImage picture = pictureAt(file, 1.7);
    EXPECT_TRUE(showsColour(picture, 0.25, 0.1, TestProgram::red, 4));
    EXPECT_TRUE(showsColour(picture, 0.75, 0.1, TestProgram::green, 4));
    EXPECT_TRUE(showsColour(picture, 0.5, 0.5, Qt::black, 4));
    EXPECT_TRUE(flashesMeetBeeps(file, 1.0 / 60));
    EXPECT_LT(toneLevel(decodeSound(file), 440), 0.005);
}

TEST(StreamSession, GivesUpOnADestinationThatNeverAnswersAndSaysWhy)
{
    RtmpServer server;
    QTcpServer silent;
    silent.listen(QHostAddress::LocalHost);
    const struct {
        QString server, key, text;
        double connectSeconds = 60;
    } cases[] = {
        {server.url(), "wrong-key", refusedText},
        {QString("rtmp://127.0.0.1:%1/live").arg(unusedPort()), "key", refusedText},
        {server.secureUrl(), "key", refusedText}, // nobody vouches for its certificate
        {"SRT://127.0.0.1:9000", "key", refusedText},
        {QString("rtmp://127.0.0.1:%1/live").arg(silent.serverPort()), "key", "Délai dépassé : vérifie le serveur et la clé",
            0.3},
        {"file://localhost" + scratchFolder() + "/stream.flv", "key", "Adresse du serveur invalide"},
        {"live.example", "key", "Adresse du serveur invalide"},
    };
    for (const auto& [address, key, text, connectSeconds] : cases) {
        SCOPED_TRACE(address);
        testing::internal::CaptureStderr();
        Stream stream(destination(address), key, {.retrySeconds = 0.01, .link = {.connectSeconds = connectSeconds}});
        EXPECT_TRUE(stream.reaches(Kind::failed));
        EXPECT_EQ(stream.session.stats().has_value(), !address.startsWith("SRT"));
        EXPECT_TRUE(stream.stop());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        const State again = State::reconnecting("Reconnexion…");
        EXPECT_EQ(stream.states(), (std::vector{State::connecting(), again, again, State::failed(text), State::stopped()}));
    }
}

TEST(StreamSession, SpeaksTlsToTheHostThatTheCertificateNames)
{
    RtmpServer server;
    StreamOptions options = patient();
    options.link.trustedCertificates = server.certificate();
    Stream secure(destination(server.secureUrl()), "key", options);
    ASSERT_TRUE(secure.reaches(Kind::live));
    EXPECT_TRUE(secure.deliver(server, "key", 1));

    options.retrySeconds = 0.01;
    Stream misnamed(destination(server.secureUrl().replace("localhost", "127.0.0.1")), "other", options);
    EXPECT_TRUE(misnamed.reaches(Kind::failed));
}

TEST(StreamSession, ComesBackFromACutWithHeadersAndAKeyFrame)
{
    RtmpServer server;
    Stream stream(destination(server.url()), "key");
    ASSERT_TRUE(stream.reaches(Kind::live));
    ASSERT_TRUE(stream.deliver(server, "key", 0.5));
    server.drop("key");
    ASSERT_TRUE(stream.playUntil([&] { return stream.states().size() >= 4 && server.recordings("key").size() == 2; }));
    ASSERT_TRUE(stream.playUntil([&] { return server.recordedSeconds("key") > 1; }));
    ASSERT_TRUE(stream.stop());
    EXPECT_EQ(stream.states(),
        (std::vector{State::connecting(), State::live(), State::reconnecting("Reconnexion…"), State::live(), State::stopped()}));
    ASSERT_TRUE(waitUntil([&] { return !server.isPublishing("key"); }));

    const QString second = server.recordings("key").last();
    EXPECT_TRUE(packetsOf(second).at(0).isKey);
    EXPECT_TRUE(showsColour(pictureAt(second, 0), 0.25, 0.1, TestProgram::red));
    EXPECT_EQ(decodingErrors(second), "");
}

TEST(StreamSession, NeverGivesUpOnceItHasPublished)
{
    std::optional<RtmpServer> server(std::in_place);
    Stream stream(destination(server->url()), "key", {.retrySeconds = 0.01});
    ASSERT_TRUE(stream.reaches(Kind::live));
    server.reset();
    ASSERT_TRUE(stream.playUntil([&] { return stream.states().size() > 10; }));
    EXPECT_TRUE(stream.is(Kind::reconnecting));
}

TEST(StreamSession, AFrozenServerCostsFramesButHoldsUpNeitherTheOthersNorTheStop)
{
    RtmpServer frozen, healthy;
    SlowLink link(frozen.port());
    StreamOptions endless{.link = {.connectSeconds = 1000, .stallSeconds = 1000, .closeSeconds = 0.2}};
    Stream stuck(destination(link.url()), "key", endless);
    Stream fine(destination(healthy.url()), "key");
    ASSERT_TRUE(stuck.reaches(Kind::live));
    ASSERT_TRUE(fine.reaches(Kind::live));
    frozen.setFrozen(true);
    link.limit(1);
    ASSERT_TRUE(stuck.playUntil([&] { return stuck.stats().congested && stuck.stats().dropped > 0; }));

    EXPECT_TRUE(fine.deliver(healthy, "key", 1));
    EXPECT_EQ(fine.stats().dropped, 0);
    EXPECT_TRUE(stuck.stop());

    Stream connecting(destination(frozen.url()), "key", endless);
    ASSERT_TRUE(waitUntil([&] { return connecting.session.stats().has_value(); }));
    EXPECT_TRUE(connecting.stop());
    EXPECT_EQ(connecting.states(), (std::vector{State::connecting(), State::stopped()}))
        << "the frozen server: " << frozen.processState();
    frozen.setFrozen(false);
}

TEST(StreamSession, IsReleasedAtOnceWhileItsHostNameIsStillBeingLookedUp)
{
    SilentNameServer names;
    for (const bool stopFirst : {false, true}) {
        SCOPED_TRACE(stopFirst ? "stopped, then released" : "released");
        names.denyEveryName(false);
        std::mutex mutex;
        std::vector<State> states;
        std::atomic<bool> completed = false;
        auto session = std::make_unique<StreamSession>(destination("rtmp://ingest.unanswered.example/live"), "key", fps,
            StreamOptions{.link = {.connectSeconds = 1000, .closeSeconds = 1000}});
        session->onState = [&](const State& state) {
            const std::lock_guard lock(mutex);
            states.push_back(state);
        };
        session->start();
        const int asked = names.questions();
        ASSERT_TRUE(waitUntil([&] { return names.questions() > asked; }));
        if (stopFirst)
            session->stop([&] { completed = true; });

        std::atomic<bool> released = false;
        std::thread releasing([&] {
            session.reset();
            released = true;
        });
        EXPECT_TRUE(waitUntil([&] { return released.load(); }));
        names.denyEveryName(true);
        EXPECT_TRUE(waitUntil([&] { return released && !streamThreadsRemain(); }, 200));
        releasing.join();
        const std::lock_guard lock(mutex);
        EXPECT_EQ(states, std::vector{State::connecting()}) << "nothing is reported to an owner that let go";
        EXPECT_FALSE(completed);
    }
}

TEST(StreamSession, TakesAServerThatStopsReadingForLost)
{
    RtmpServer server;
    DestinationConfig config = destination(server.url());
    config.videoKbps = 40'000; // fills the kernel's buffers soon
    Stream stream(config, "key", {.retrySeconds = 0.01, .link = {.connectSeconds = 60, .stallSeconds = 1}});
    ASSERT_TRUE(stream.reaches(Kind::live));
    server.setFrozen(true);
    ASSERT_TRUE(stream.playUntil([&] { return stream.is(Kind::reconnecting); }));
    server.setFrozen(false);
    EXPECT_TRUE(stream.reaches(Kind::live));
}

TEST(StreamSession, LowersItsRateOnASlowLinkAndRaisesItAgain)
{
    RtmpServer server;
    SlowLink link(server.port());
    Stream stream(destination(link.url(), true), "key");
    ASSERT_TRUE(stream.reaches(Kind::live));
    // In bits for each frame, which does not depend on how many frames this machine manages.
    const auto recentKbps = [&] {
        const auto packets =
            server.recordedSeconds("key") > 3 ? packetsOf(server.recordings("key").last()) : std::vector<PacketInfo>();
        const int count = std::min(int(packets.size()), 2 * fps);
        const int bytes =
            std::accumulate(packets.end() - count, packets.end(), 0, [](int sum, auto& packet) { return sum + packet.bytes; });
        return count ? bytes * 8 / 1000 * fps / count : videoKbps;
    };
    const auto playUntilRate = [&](const std::function<bool(int)>& wanted) {
        double checkedAt = 0;
        return stream.playUntil([&] {
            if (stream.program.position() < checkedAt + 2)
                return false;
            checkedAt = stream.program.position();
            return wanted(recentKbps());
        });
    };

    link.limit(500);
    ASSERT_TRUE(stream.playUntil([&] { return stream.stats().congested; }));
    // The rate is reported over the last two seconds, which began before the link filled up.
    EXPECT_TRUE(stream.playUntil([&] { return stream.stats().kbps < 600; }));
    ASSERT_TRUE(playUntilRate([](int kbps) { return kbps < 500; }));
    link.limit(0);
    ASSERT_TRUE(playUntilRate([](int kbps) { return kbps > 800; }));
    EXPECT_FALSE(stream.stats().congested);
    ASSERT_TRUE(stream.stop());
    EXPECT_EQ(stream.states().size(), 3u); // all on one connection
    ASSERT_TRUE(waitUntil([&] { return !server.isPublishing("key"); }));
    EXPECT_EQ(decodingErrors(server.recordings("key").last()), "");
}

} // namespace
} // namespace vellmore::test
