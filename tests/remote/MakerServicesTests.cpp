// Updates and the usage ping against a loopback stand-in for the maker's server, and the unclean-exit flag.
#include "base/AppInfo.h"
#include "base/AppPaths.h"
#include "base/Json.h"
#include "base/UserDefaults.h"
#include "remote/SessionGuard.h"
#include "remote/UpdateChecker.h"
#include "remote/UsagePing.h"
#include "support/LoopbackServer.h"
#include "support/Opener.h"

#include <QCryptographicHash>

#include <sodium.h>

using namespace vellmore;
using namespace vellmore::test;

namespace {

constexpr double hour = 3600;

struct Updates : testing::Test {
    Updates()
    {
        QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, 0);
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()), secretKey.data());
        AppInfo::setValue("version", "1.9.0");
        AppInfo::setValue("updateFeed", server.url("/feed"));
        AppInfo::setValue("updatePublicKey", publicKey.toBase64());
        UserDefaults::remove("updateLastCheck");
        server.on("GET /package.sh", ServedAnswer{.body = package});
        publish(signedFeed("1.10.0"));
    }

    Json signedFeed(const QString& version) const
    {
        const QByteArray hash = QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex();
        const QByteArray message = "Vellmore Live " + version.toUtf8() + ' ' + QByteArray::number(package.size()) + ' ' + hash;
        QByteArray signature(crypto_sign_BYTES, 0);
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), secretKey.data());
        return {{"version", version}, {"url", server.url("/package.sh")}, {"size", package.size()}, {"sha256", hash.data()},
            {"signature", signature.toBase64().data()}};
    }

    void publish(const Json& feed) { server.on("GET /feed", ServedAnswer{.body = dumpJson(feed)}); }

    QString nextWord()
    {
        EXPECT_TRUE(waitUntil([&] { return !said.isEmpty(); }));
        return said.isEmpty() ? QString() : said.takeFirst();
    }

    const QByteArray package = QByteArray(300'000, 'p');
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secretKey{};
    LoopbackServer server;
    Opener installer;
    ManualScheduler time;
    QString chosenFeed;
    bool live = false;
    QStringList said;
    std::function<void()> install;
    UpdateChecker updates{{.feedURL = [this] { return chosenFeed; },
                              .isLive = [this] { return live; },
                              .offer =
                                  [this](const QString& question, UpdateChecker::Check, std::function<void()> accept) {
                                      said << question;
                                      install = std::move(accept);
                                  },
                              .tell = [this](const QString& message) { said << message; },
                              .onStatus = [](const QString&) {}},
        time};
};

} // namespace

TEST_F(Updates, ASignedReleaseReachesTheInstallerOnlyWithConsent)
{
    updates.start();
    time.advance(60);
    EXPECT_TRUE(nextWord().contains("1.10.0 est disponible"));
    EXPECT_TRUE(server.requests("GET /package.sh").empty());
    install();
    const QString opened = installer.take();
    EXPECT_TRUE(opened.endsWith("/vellmore-live-1.10.0.deb")) << opened;
    EXPECT_EQ(readFile(opened), package);
}

TEST_F(Updates, NothingForgedIsOfferedOrOpened)
{
    updates.start();
    for (const Json& forgery : {Json{{"version", "9.0"}}, Json{{"sha256", std::string(64, '0')}}, Json{{"signature", ""}},
             Json{{"url", "file:///etc/passwd"}}}) {
        Json feed = signedFeed("1.10.0");
        feed.update(forgery);
        publish(feed);
        updates.checkNow();
        EXPECT_TRUE(nextWord().contains("pas de signature valide")) << forgery;
    }
    publish(signedFeed("1.9"));
    updates.checkNow();
    EXPECT_TRUE(nextWord().contains("est à jour"));

    publish(signedFeed("2.0"));
    updates.checkNow();
    nextWord();
    for (const auto& [body, word] :
        {std::pair(QByteArray(package.size(), 'x'), "ne correspond pas"), {package + 'x', "a échoué"}}) {
        server.on("GET /package.sh", ServedAnswer{.body = body});
        install();
        EXPECT_TRUE(nextWord().contains(word));
        EXPECT_TRUE(waitUntil([] { return QDir(AppPaths::supportFolder("Updates")).isEmpty(); }));
    }
    EXPECT_FALSE(installer.hasOpened());
}

TEST_F(Updates, ALivePutsOffBackgroundChecksButNotTheUsersOwn)
{
    live = true;
    updates.start();
    time.advance(2 * hour);
    chosenFeed = server.url("/beta");
    updates.checkNow();
    EXPECT_TRUE(nextWord().contains("404"));
    EXPECT_TRUE(server.requests("GET /feed").empty());

    live = false;
    chosenFeed.clear();
    time.advance(hour);
    EXPECT_TRUE(nextWord().contains("disponible"));
    time.advance(23 * hour);
    runFor(0.2);
    EXPECT_EQ(server.requests("GET /feed").size(), 1U);
}

TEST_F(Updates, AreOffWithoutAKey)
{
    AppInfo::setValue("updatePublicKey", "");
    updates.start();
    updates.checkNow();
    time.advance(hour);
    runFor(0.2);
    EXPECT_TRUE(server.requests().empty());
}

TEST(UsagePing, IsSentWithPermissionUntilAcceptedAndThenOnceADay)
{
    LoopbackServer server;
    server.onEach("POST /api/ping", {{.status = 200}, {.status = 204}});
    AppInfo::setValue("usagePing", server.url());
    ManualScheduler time;
    bool allowed = false;
    bool busy = true;
    UsagePing ping({.isAllowed = [&] { return allowed; }, .isBusy = [&] { return busy; }}, time);
    const auto sentSoFar = [&](std::size_t expected) {
        EXPECT_TRUE(waitUntil([&] { return server.requests().size() >= expected; }));
        runFor(0.2);
        return server.requests().size() == expected;
    };
    ping.sendIfDue();
    EXPECT_FALSE(UserDefaults::value("statsInstallID").isValid());

    allowed = true;
    ping.start();
    time.advance(20);
    ASSERT_TRUE(sentSoFar(1));
    const Json expected{{"id", UserDefaults::value("statsInstallID").toString()}, {"version", AppInfo::version()}};
    EXPECT_EQ(parseJson(server.requests()[0].body), expected);
    ping.sendIfDue();
    ASSERT_TRUE(waitUntil([] { return UserDefaults::value("statsLastDay").isValid(); }));
    ping.sendIfDue();
    time.advance(24 * hour);
    EXPECT_TRUE(sentSoFar(2));

    busy = false;
    time.advance(6 * hour);
    ASSERT_TRUE(sentSoFar(3));
    EXPECT_EQ(parseJson(server.requests()[2].body), expected);
}

TEST(SessionGuard, TellsOfARunThatNeverEnded)
{
    EXPECT_FALSE(SessionGuard::start());
    EXPECT_TRUE(SessionGuard::start());
    SessionGuard::end();
    EXPECT_FALSE(SessionGuard::start());
}
