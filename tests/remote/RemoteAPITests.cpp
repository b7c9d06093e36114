#include "RemoteFixture.h"
#include "base/Json.h"
#include "remote/LocalNetwork.h"
#include "remote/RemoteControl.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

using namespace vellmore;
using namespace vellmore::test;

namespace {

std::unique_ptr<QTcpSocket> connectTo(quint16 port, const QString& host = "127.0.0.1")
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress(host), port);
    socket->waitForConnected();
    return socket;
}

/// All that the server sends before it hangs up.
QByteArray exchange(const QByteArray& request, quint16 port = RemoteAPI::port, const QString& host = "127.0.0.1")
{
    const auto socket = connectTo(port, host);
    if (socket->state() == QTcpSocket::ConnectedState)
        socket->write(request);
    EXPECT_TRUE(waitUntil([&] { return socket->state() == QTcpSocket::UnconnectedState; }));
    return socket->readAll();
}

QByteArray get(const QByteArray& path, quint16 port = RemoteAPI::port, const QString& host = "127.0.0.1")
{
    return exchange("GET " + path + " HTTP/1.1\r\nHost: studio\r\n\r\n", port, host);
}

int statusOf(const QByteArray& response)
{
    return response.split(' ').value(1).toInt();
}

QByteArray bodyOf(const QByteArray& response)
{
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

void addAddress(const QString& address)
{
    run("/sbin/ip", {"address", "add", address, "dev", "lo"});
}

using Remote = RemoteFixture;

} // namespace

TEST_F(Remote, FramesItsAnswerExactly)
{
    EXPECT_EQ(get("/secret/scene/2?from=deck"),
        "HTTP/1.1 200 OK\r\nX-Frame-Options: DENY\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n"
        "Content-Security-Policy: default-src 'self'; script-src 'self' 'unsafe-inline'; style-src 'unsafe-inline'; "
        "frame-ancestors 'none'\r\nContent-Type: text/plain; charset=utf-8\r\nCache-Control: no-store\r\n"
        "Content-Length: 2\r\nConnection: close\r\n\r\nok");
    EXPECT_EQ(done, QStringList{"scene2"});
}

TEST_F(Remote, RoutesRequests)
{
    refusal = "Clé manquante";
    const std::tuple<QByteArray, int, QByteArray> cases[] = {
        {"/secret", 200, "Vellmore Live : scene/1, scene/2, "},
        {"/secret//score/reset/", 200, "ok"},
        {"/secret/live", 409, "Clé manquante"},
        {"/secret/State", 404, "Action inconnue : State"},
        {"/secret/scene%2F1", 404, "Action inconnue : scene%2F1"},
        {"/secret/icon.png", 200, "\x89PNG"},
        {"/secre/mute", 403, "Adresse incorrecte"},
        {"/secrets/mute", 403, "Adresse incorrecte"},
        {QByteArray("/secret\0/mute", 13), 403, "Adresse incorrecte"},
        {"/", 403, "Adresse incorrecte"},
    };
    for (const auto& [path, code, start] : cases) {
        const QByteArray response = get(path);
        EXPECT_EQ(statusOf(response), code) << path.data();
        EXPECT_EQ(bodyOf(response).left(start.size()), start);
    }
    EXPECT_EQ(done, (QStringList{"scoreReset", "live"}));
    EXPECT_TRUE(bodyOf(get("/secret/", RemoteAPI::phonePort)).startsWith("<!doctype html>"));
    const QByteArray toFolder = get("/secret?from=qr", RemoteAPI::phonePort);
    EXPECT_EQ(statusOf(toFolder), 302);
    EXPECT_TRUE(toFolder.contains("\r\nLocation: /secret/\r\n")) << toFolder.data();
    EXPECT_EQ(member(*parseJson(bodyOf(get("/secret/manifest.json"))), "start_url"), "./");

    status = {.scenes = {"Jeu", "\"Pause\""}, .active = 1, .live = true, .micMuted = true, .homeScore = 3, .awayScore = 1};
    EXPECT_EQ(parseJson(bodyOf(get("/secret/state"))), R"({"scenes": ["Jeu", "\"Pause\""], "active": 1, "live": true,
        "recording": false, "liveMuted": false, "discordMuted": false, "micMuted": true, "score": "3 – 1"})"_json);
}

TEST_F(Remote, TenWrongTokensInAMinuteLockBothListenersForAMinute)
{
    const auto guess = [&](int times) {
        for (int attempt = 0; attempt < times; ++attempt)
            EXPECT_EQ(statusOf(get("/guess")), 403);
    };
    guess(9);
    time.advance(61);
    guess(9);
    EXPECT_EQ(statusOf(get("/secret/state")), 200);
    guess(1);
    time.advance(59);
    EXPECT_EQ(statusOf(get("/secret/mute", RemoteAPI::phonePort)), 429);
    time.advance(1);
    EXPECT_EQ(statusOf(get("/secret/state")), 200);
    EXPECT_TRUE(done.isEmpty());
}

TEST_F(Remote, WhatABrowserAsksByItselfIsNoGuess)
{
    // A page that shows the state, reloaded all through a live, has its browser ask for an icon at each load.
    for (int load = 0; load < 20; ++load) {
        for (const char* path : {"/favicon.ico", "/apple-touch-icon.png", "/apple-touch-icon-precomposed.png"})
            EXPECT_EQ(statusOf(get(path, load % 2 ? RemoteAPI::phonePort : RemoteAPI::port)), 404) << path;
    }
    for (int guess = 0; guess < 9; ++guess)
        EXPECT_EQ(statusOf(get("/favicon.ico.guess")), 403);
    EXPECT_EQ(statusOf(get("/secret/state")), 200);
}

TEST_F(Remote, ClientsThatLeaveBeforeAskingGetNoAnswerAndAreNoGuesses)
{
    for (int client = 0; client < 10; ++client) {
        const auto socket = connectTo(RemoteAPI::port);
        if (client % 2 == 0) {
            shutdown(int(socket->socketDescriptor()), SHUT_WR);
            EXPECT_TRUE(waitUntil([&] { return socket->state() == QTcpSocket::UnconnectedState; }));
            EXPECT_EQ(socket->readAll(), "");
        } else {
            const linger reset{.l_onoff = 1, .l_linger = 0};
            setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            socket->abort();
        }
    }
    for (int guess = 0; guess < 9; ++guess)
        EXPECT_EQ(statusOf(get("/guess")), 403);
    EXPECT_EQ(statusOf(get("/secret/state")), 200);
}

TEST_F(Remote, SilentGarbledAndVerboseClientsHoldUpNobody)
{
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    while (silent.size() < 2 * RequestListener::mostConnections)
        silent.push_back(connectTo(RemoteAPI::port));
    EXPECT_EQ(statusOf(exchange(QByteArray(20'000, '\xFF'))), 403);
    EXPECT_EQ(bodyOf(exchange("POST /secret/mute HTTP/1.1\r\n\r\n" + QByteArray(1 << 20, 'x'))), "ok");

    time.advance(RequestListener::connectionSeconds);
    EXPECT_TRUE(waitUntil([&] { return silent.back()->state() == QTcpSocket::UnconnectedState; }));
    EXPECT_EQ(statusOf(get("/secret/state")), 200) << "hanging up on the silent must not count as guesses";
}

TEST_F(Remote, OnlyTheLocalNetworkReachesThePhonePortAndOnlyThisMachineTheOther)
{
    EXPECT_EQ(remote.phoneURL(), std::nullopt);
    for (const char* host : {"192.168.1.20", "169.254.1.1", "203.0.113.5"})
        addAddress(host);
    EXPECT_EQ(statusOf(get("/secret/state", RemoteAPI::phonePort, "192.168.1.20")), 200);
    EXPECT_EQ(statusOf(get("/secret/state", RemoteAPI::phonePort, "169.254.1.1")), 200);
    EXPECT_EQ(get("/secret/state", RemoteAPI::phonePort, "203.0.113.5"), "");
    EXPECT_EQ(get("/secret/state", RemoteAPI::port, "192.168.1.20"), "");

    for (const char* peer : {"10.0.0.1", "172.31.0.1", "::1", "fe80::1%2", "fd00::1", "::ffff:192.168.0.1"})
        EXPECT_TRUE(isLocalNetwork(QHostAddress(peer))) << peer;
    for (const char* peer : {"172.32.0.1", "2001:db8::1", "fec0::1", "::ffff:169.254.1.1", "::ffff:8.8.8.8", "studio"})
        EXPECT_FALSE(isLocalNetwork(QHostAddress(peer))) << peer;
    EXPECT_EQ(preferredAddress({{"docker0", "a"}, {"wlp2s0", "b"}, {"enp1s0", "c"}, {"enp1s0", "d"}}), "c");
}

TEST_F(Remote, ATakenPortIsReportedOnceAndTriedAgainAtTheNextUpdate)
{
    remote.update({.token = "secret", .local = true});
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, RemoteAPI::phonePort));
    remote.update({.token = "secret", .local = true, .phone = true});
    remote.update({.token = "other", .local = true, .phone = true});
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported[0].contains("47801"));
    EXPECT_EQ(statusOf(get("/secret/state")), 403);

    squatter.close();
    remote.update({.token = "other", .phone = true});
    EXPECT_EQ(remote.phoneProblem(), std::nullopt);
    EXPECT_EQ(statusOf(get("/other/state", RemoteAPI::phonePort)), 200);
    EXPECT_EQ(get("/other/state"), "");
}

TEST(RemoteControl, CountsViewersFromOtherMachinesOnly)
{
    using RemoteControl::State;
    QTcpServer neighbour;
    ASSERT_TRUE(neighbour.listen(QHostAddress::Any, 59000));
    const auto visitor = connectTo(59000);
    EXPECT_EQ(RemoteControl::state(), State());
    addAddress("192.168.1.20");
    QTcpServer sharing;
    ASSERT_TRUE(sharing.listen(QHostAddress::Any, 5900));
    const auto ourselves = connectTo(5900);
    EXPECT_EQ(RemoteControl::state(), (State{true, 0}));
    const auto colleague = connectTo(5900, "192.168.1.20");
    EXPECT_EQ(RemoteControl::state(), (State{true, 1}));

    using net::TcpSocket;
    const auto from = [](const char* address) { return TcpSocket{TcpSocket::Kind::connected, QHostAddress(address)}; };
    EXPECT_EQ(RemoteControl::stateOf({from("::1"), from("127.0.0.1"), from("::ffff:127.0.0.1"), from("192.168.1.31")}),
        (State{false, 1}));
    EXPECT_EQ(RemoteControl::stateOf({TcpSocket{}, from("fe80::1")}), (State{true, 1}));
    EXPECT_EQ(RemoteControl::addressOf("studio.local"), "vnc://studio.local");
    EXPECT_EQ(RemoteControl::addressOf("my.localbox"), "vnc://my.localbox.local");
}
