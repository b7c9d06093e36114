// The HTTP and WebSocket clients against real loopback sockets.
#include "platform/net/Fetch.h"
#include "platform/net/WebSocket.h"
#include "support/LoopbackServer.h"
#include "support/Support.h"

#include <QSslKey>
#include <QSslServer>

namespace vellmore::test {
namespace {

using namespace net;

HttpResponse exchange(HttpRequest request)
{
    std::optional<HttpResponse> response;
    const HttpCall call(std::move(request), [&](HttpResponse answer) { response = std::move(answer); });
    EXPECT_FALSE(response) << "an answer must never come from inside the call";
    EXPECT_TRUE(waitUntil([&] { return response.has_value(); }));
    return response.value_or(HttpResponse{});
}

TEST(Http, SendsTheRequestAsGivenAndTreatsErrorStatusesAsAnswers)
{
    LoopbackServer server;
    const QString awkward = "Donjons & Dragons +1 = 100% é/#?";
    for (const int status : {200, 400, 401, 429, 503}) {
        server.on("PATCH /a", {status, "body", {{"WWW-Authenticate", "Bearer realm=\"x\""}}});
        const auto response = exchange({.method = "PATCH",
            .url = server.url("/a?" + encodedFields({{"q", awkward}})),
            .headers = {{"Content-Type", "text/plain"}, {"X-One", "1\r\nX-Two: 2"}},
            .body = "sent"});
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, "body");
        EXPECT_FALSE(response.failure);
    }
    ASSERT_EQ(server.requests().size(), 5u);
    const auto request = server.requests().back();
    EXPECT_EQ(request.query()["q"], awkward);
    EXPECT_EQ(request.body, "sent");
    EXPECT_FALSE(request.headers.contains("x-two"));
}

TEST(Http, IncompleteExchangesFailWithoutQuotingTheAddress)
{
    LoopbackServer server;
    LoopbackServer elsewhere;
    server.on("GET /dropped", ServedAnswer::dropped());
    server.on("GET /cut", {200, "half", {{"Content-Length", "8"}}});
    server.on("GET /long", {200, QByteArray(2000, 'x')});
    server.on("GET /moved", {307, {}, {{"Location", elsewhere.url("/").toUtf8()}}});
    server.hold("GET /silent");
    const std::vector<HttpRequest> requests{
        {.url = server.url("/dropped?key=SECRET")},
        {.url = server.url("/cut")},
        {.url = server.url("/long"), .maxBytes = 1000},
        {.url = server.url("/long"), .onData = [](const QByteArray&) { return false; }},
        {.url = server.url("/moved"), .headers = {{"Authorization", "Bearer SECRET"}}},
        {.url = server.url("/silent?key=SECRET"), .timeout = std::chrono::milliseconds(100)},
        {.url = QUrl("http://127.0.0.1:1/?key=SECRET")},
        {.url = QUrl("file:///etc/passwd")},
    };
    for (const auto& request : requests) {
        const auto response = exchange(request);
        EXPECT_EQ(response.status, 0) << request.url.toString();
        EXPECT_FALSE(response.failure.value_or("SECRET").contains("SECRET")) << request.url.toString();
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(Http, StreamsARedirectedDownloadWithProgress)
{
    LoopbackServer server;
    const QByteArray file(3'000'000, 'm');
    server.on("GET /old", {302, "moved", {{"Location", server.url("/file").toUtf8()}}});
    server.on("GET /file", {200, file});
    QByteArray stored;
    std::pair<qint64, qint64> progress;
    const auto response = exchange({.url = server.url("/old"),
        .onData = [&](const QByteArray& piece) { return !stored.append(piece).isEmpty(); },
        .onProgress =
            [&](qint64 received, qint64 total) {
                progress = {received, total};
            }});
    EXPECT_TRUE(response.ok());
    EXPECT_TRUE(response.body.isEmpty());
    EXPECT_TRUE(stored == file);
    EXPECT_EQ(progress, std::pair(qint64(file.size()), qint64(file.size())));
}

TEST(Net, RefusesAnUnknownCertificate)
{
    const QString folder = scratchFolder();
    run("openssl",
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-keyout", folder + "/key", "-out",
            folder + "/certificate"});
    QFile key(folder + "/key");
    ASSERT_TRUE(key.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPrivateKey(QSslKey(&key, QSsl::Rsa));
    tls.setLocalCertificateChain(QSslCertificate::fromPath(folder + "/certificate"));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    QSslServer server;
    server.setSslConfiguration(tls);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString host = "://localhost:" + QString::number(server.serverPort());

    EXPECT_TRUE(exchange({.url = "https" + host}).failure.value_or("").contains("certificat"));
    const WebSocket socket("wss" + host, {[](const QString&) {}, [] {}});
    EXPECT_TRUE(waitUntil([&] { return socket.hasFailed(); }));
}

Task<> fetchThenSleep(HttpRequest request, Scheduler& scheduler, std::shared_ptr<int> steps, std::stop_token stop)
{
    co_await fetch(request, stop);
    ++*steps;
    co_await sleep(scheduler, 5, stop);
    ++*steps;
}

TEST(Tasks, CancellingUnwindsAtOnceAndRunsNoFurtherStep)
{
    LoopbackServer server;
    ManualScheduler scheduler;
    const HttpRequest request{.url = server.url("/")};
    for (const int stepsBeforeCancel : {0, 1, 2}) {
        const auto steps = std::make_shared<int>(0);
        TaskScope scope;
        fetchThenSleep(request, scheduler, steps, scope.token());
        ASSERT_TRUE(waitUntil([&] { return *steps >= std::min(stepsBeforeCancel, 1); }));
        if (stepsBeforeCancel == 2)
            scheduler.advance(5);
        scope.cancel();
        EXPECT_EQ(steps.use_count(), 1) << "the coroutine must have been freed";
        runFor(0.05);
        scheduler.advance(10);
        EXPECT_EQ(*steps, stepsBeforeCancel);
    }
}

TEST(WebSocket, CarriesTextsInOrderAndClosesWithGoingAway)
{
    LoopbackServer server;
    QStringList received;
    std::optional<WebSocket> socket;
    const auto onText = [&](const QString& text) {
        received << text;
        if (text == "last")
            socket.reset();
    };
    socket.emplace(server.socketUrl("/ws"), WebSocket::Handlers{onText, [] { FAIL(); }});
    socket->send("one");
    socket->send("two");
    ASSERT_TRUE(waitUntil([&] { return !server.sockets("/ws").empty() && server.sockets("/ws")[0]->received.size() == 2; }));
    ServedSocket& peer = *server.sockets("/ws")[0];
    EXPECT_EQ(peer.received, QStringList({"one", "two"}));

    peer.sendBinary("ignored");
    for (const char* text : {"é", "last", "too late"})
        peer.send(text);
    ASSERT_TRUE(waitUntil([&] { return !peer.isOpen(); }));
    EXPECT_EQ(received, QStringList({"é", "last"}));
    EXPECT_EQ(peer.closeCode(), 1001);
}

TEST(WebSocket, ReportsEachKindOfFailureOnce)
{
    LoopbackServer server;
    int failures = 0;
    const WebSocket::Handlers handlers{[](const QString&) { FAIL(); }, [&] { ++failures; }};
    const WebSocket refused(QUrl("ws://127.0.0.1:1"), handlers);
    const WebSocket invalid(QUrl(), handlers);
    const WebSocket dropped(server.socketUrl("/dropped"), handlers);
    const WebSocket flooded(server.socketUrl("/flooded"), handlers);
    EXPECT_EQ(failures, 0);
    ASSERT_TRUE(waitUntil([&] { return !server.sockets("/dropped").empty() && !server.sockets("/flooded").empty(); }));
    server.sockets("/dropped")[0]->drop();
    server.sockets("/flooded")[0]->send(QString(3'000'000, 'x'));
    EXPECT_TRUE(waitUntil([&] { return failures >= 4; }));
    runFor(0.05);
    EXPECT_EQ(failures, 4);
}

TEST(WebSocket, AWatchdogProbesASilentConnectionAndThenGivesItUp)
{
    LoopbackServer server;
    ManualScheduler clock;
    QStringList heard;
    int failures = 0;
    std::optional<WebSocket> socket;
    socket.emplace(
        server.socketUrl("/ws"), WebSocket::Handlers{[&](const QString& text) { heard << text; }, [&] { ++failures; }});
    socket->watch(clock, {.quietSeconds = 60, .answerSeconds = 10, .onQuiet = [&] { socket->send("PING"); }});
    ASSERT_TRUE(waitUntil([&] { return socket->isOpen() && !server.sockets("/ws").empty(); }));
    ServedSocket& peer = *server.sockets("/ws")[0];
    const auto peerHas = [&](int count) { return waitUntil([&] { return peer.received.size() == count; }); };

    clock.advance(50);
    peer.send("busy");
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }));
    clock.advance(59);
    runFor(0.05);
    EXPECT_TRUE(peer.received.isEmpty());
    clock.advance(1);
    ASSERT_TRUE(peerHas(1));
    peer.send("PONG");
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    clock.advance(10);
    EXPECT_EQ(failures, 0);

    peer.fallSilent();
    clock.advance(50);
    EXPECT_TRUE(socket->send("unheard"));
    clock.advance(9.9);
    EXPECT_EQ(failures, 0);
    clock.advance(0.1);
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(socket->isOpen());
    EXPECT_FALSE(socket->send("after"));
    EXPECT_TRUE(waitUntil([&] { return !peer.isOpen(); }));
    EXPECT_EQ(peer.received, QStringList({"PING"}));
}

// Runs events as a program's top level does, where deletions that were asked for wait for a later turn.
bool processUntil(const std::function<bool()>& condition)
{
    const double deadline = hostSeconds() + 30;
    while (!condition()) {
        if (hostSeconds() > deadline)
            return false;
        QCoreApplication::processEvents();
    }
    return true;
}

// Released while it opens or while it closes, a connection may still hear from the server, when the owner's scheduler and
// everything that its handlers hold are gone.
TEST(WebSocket, AReleasedConnectionKeepsNothingOfItsOwner)
{
    for (const bool whileClosing : {false, true}) {
        SCOPED_TRACE(whileClosing ? "closing" : "opening");
        LoopbackServer server;
        auto clock = std::make_unique<ManualScheduler>();
        const auto owned = std::make_shared<int>();
        auto socket = std::make_unique<WebSocket>(
            server.socketUrl("/ws"), WebSocket::Handlers{[owned](const QString&) {}, [owned] {}, [owned] {}});
        socket->watch(*clock, {.quietSeconds = 60, .answerSeconds = 10, .onQuiet = [owned] {}});
        if (whileClosing) {
            ASSERT_TRUE(waitUntil([&] { return socket->isOpen() && !server.sockets("/ws").empty(); }));
        }

        socket.reset();
        clock.reset();
        EXPECT_EQ(owned.use_count(), 1);
        ASSERT_TRUE(processUntil([&] { return !server.sockets("/ws").empty(); }));
        ServedSocket& peer = *server.sockets("/ws")[0];
        peer.send("late");
        settle();
        EXPECT_TRUE(waitUntil([&] { return !peer.isOpen(); }));
    }
}

// The stand-in itself: one that goes while a handshake waits for its turn must leave no socket behind, which the leak
// report at the end of a sanitized run would count.
TEST(LoopbackServer, TakesTheHandshakesUnderWayWithIt)
{
    auto server = std::make_unique<LoopbackServer>();
    const WebSocket socket(server->socketUrl("/ws"), {[](const QString&) {}, [] {}});
    bool accepted = false;
    ASSERT_TRUE(processUntil([&] {
        accepted = accepted || server->exchangesInFlight() > 0;
        return accepted && server->exchangesInFlight() == 0; // handed over to the upgrader
    }));
    EXPECT_TRUE(server->sockets("/ws").empty());
    server.reset();
    EXPECT_TRUE(waitUntil([&] { return socket.hasFailed(); }));
}

} // namespace
} // namespace vellmore::test
