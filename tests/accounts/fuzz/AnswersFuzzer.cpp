// Answers the accounts' requests with arbitrary bytes, over real sockets from a loopback stand-in, through sign-in, restore
// and the channel's title, category and chat. The first byte chooses the platform and what is asked; the rest are the
// answers, separated by 0x1e, each led by a byte that chooses its status. Whatever comes back, a failure is told in words,
// and no page but a web one is opened. The keyring needs a desktop: the program puts itself on a private one.
#include "accounts/Keychain.h"
#include "accounts/KickAccount.h"
#include "accounts/TwitchAccount.h"
#include "accounts/YouTubeAccount.h"
#include "base/LeakReports.h"
#include "platform/net/Http.h"
#include "support/PlatformStandIn.h"
#include "support/Support.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <unistd.h>

using namespace vellmore;
using namespace vellmore::test;

namespace {

constexpr int statuses[] = {200, 200, 200, 201, 204, 400, 401, 403, 404, 429, 500, 503};
constexpr int mostTurns = 24;
constexpr int turnMilliseconds = 1;
constexpr int waitsForAnAnswer = 4;

const QStringList routes{"POST /oauth2/device", "POST /oauth2/token", "GET /oauth2/validate", "POST /oauth2/revoke",
    "GET /helix/users", "GET /helix/streams/key", "GET /helix/channels", "PATCH /helix/channels", "GET /helix/search/categories",
    "POST /helix/eventsub/subscriptions", "POST /device/code", "POST /token", "POST /oauth/token", "GET /youtube/v3/channels",
    "GET /youtube/v3/liveStreams", "GET /youtube/v3/liveBroadcasts", "GET /youtube/v3/videos", "PUT /youtube/v3/videos",
    "GET /youtube/v3/search", "GET /youtube/v3/liveChat/messages", "POST /youtube/v3/liveChat/messages", "GET /public/v1/users",
    "PATCH /public/v1/channels", "POST /public/v1/chat", "GET /public/v1/categories", "GET /public/v2/categories"};

void check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Answers {
    std::vector<ServedAnswer> list;
    std::size_t next = 0;

    ServedAnswer take() { return list.empty() ? ServedAnswer{404} : list[next++ % list.size()]; }
};

Answers answersIn(const QByteArray& bytes)
{
    Answers answers;
    for (const QByteArray& piece : bytes.split('\x1e')) {
        const auto lead = piece.isEmpty() ? 0 : static_cast<unsigned char>(piece[0]);
        answers.list.push_back({.status = statuses[lead % std::size(statuses)], .body = piece.mid(1)});
    }
    return answers;
}

Task<> noteEnd(Task<> task, std::shared_ptr<bool> ended)
{
    try {
        co_await task;
    } catch (...) {
    }
    *ended = true;
}

template <typename Result>
Task<> discard(Task<Result> task)
{
    co_await task;
}

void runBriefly()
{
    QEventLoop loop;
    QTimer::singleShot(turnMilliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Lets the answers in flight arrive, and moves the clock on whenever the accounts have come to rest on a timer.
void runUntil(ManualScheduler& clock, const std::function<bool()>& finished)
{
    for (int turn = 0; turn < mostTurns && !finished(); ++turn) {
        for (int wait = 0; wait < waitsForAnAnswer && !finished(); ++wait)
            runBriefly();
        if (!finished())
            clock.advanceToNext();
    }
}

// Runs the tasks one after the other, each until it ends or has had its turns.
void runInTurn(ManualScheduler& clock, const std::vector<std::function<Task<>()>>& steps)
{
    for (const auto& step : steps) {
        const auto ended = std::make_shared<bool>(false);
        noteEnd(step(), ended);
        runUntil(clock, [&] { return *ended; });
    }
}

void checkState(const SignInState& state)
{
    check(state.phase != SignInState::Phase::failed || !state.message.trimmed().isEmpty());
    check(state.phase != SignInState::Phase::waiting || state.url.isEmpty() || net::isWebAddress(state.url));
}

void storeTokens(const QString& platform)
{
    check(!Keychain::setSecret("access-1", platform + ".access") && !Keychain::setSecret("refresh-1", platform + ".refresh"));
}

void forgetTokens(const QString& platform)
{
    for (const char* secret : {".access", ".refresh"}) {
        if (Keychain::secret(platform + secret))
            Keychain::setSecret(std::nullopt, platform + secret);
    }
}

void twitch(ManualScheduler& clock, const PageOpener& browser, bool restore)
{
    forgetTokens("twitch");
    TwitchAccount account(clock, browser);
    if (restore)
        storeTokens("twitch");
    account.configure("client-1");
    if (!restore)
        account.signIn();
    runUntil(clock, [&] { return account.state().phase != SignInState::Phase::waiting; });
    checkState(account.state());
    runInTurn(clock,
        {[&] { return account.loadChannel(); }, [&] { return account.searchCategories("Ja"); },
            [&] { return discard(account.update("Titre", "Just Chatting")); }});
    checkState(account.state());
    account.signOut();
}

void youTube(ManualScheduler& clock, const PageOpener& browser, bool restore)
{
    forgetTokens("youtube");
    YouTubeAccount account(clock, browser);
    if (!account.clientSecret())
        check(!account.setClientSecret("secret-1"));
    if (restore)
        storeTokens("youtube");
    account.configure("client-1");
    if (!restore)
        account.signIn();
    runUntil(clock, [&] { return account.state().phase != SignInState::Phase::waiting; });
    checkState(account.state());
    runInTurn(clock,
        {[&] { return discard(account.currentBroadcast()); }, [&] { return discard(account.update("Titre", "Gaming")); },
            [&] { return discard(account.sendChat("Salut")); }});
    checkState(account.state());
    account.signOut();
}

void kick(ManualScheduler& clock, const PageOpener& browser)
{
    forgetTokens("kick");
    KickAccount account(clock, browser);
    if (!account.clientSecret())
        check(!account.setClientSecret("secret-1"));
    storeTokens("kick");
    account.configure("client-1");
    runInTurn(clock,
        {[&] { return discard(account.findCategory("Jeux")); }, [&] { return discard(account.update("Titre", "Jeux")); },
            [&] { return discard(account.sendChat("Salut")); }});
    checkState(account.state());
    account.signOut();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* count, char*** arguments)
{
    if (!qEnvironmentVariableIsSet("PRIVATE_DESKTOP")) {
        QByteArray script = sourcePath("tests/support/private-desktop").toLocal8Bit();
        std::vector<char*> command{script.data()};
        command.insert(command.end(), *arguments, *arguments + *count + 1);
        execv(command[0], command.data());
        std::abort();
    }
    static QApplication application(*count, *arguments);
    std::atexit(keepLibrariesForLeakReport);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size)
{
    static PlatformStandIn server;
    static Answers answers;
    if (size == 0)
        return 0;
    answers = answersIn(QByteArray(data + 1, qsizetype(size - 1)));
    for (const QString& route : routes)
        server.on(route, [](const ServedRequest&) { return answers.take(); });

    ManualScheduler clock;
    const PageOpener browser = [](const QUrl& page) { check(net::isWebAddress(page)); };
    switch (static_cast<unsigned char>(data[0]) % 5) {
    case 0: twitch(clock, browser, false); break;
    case 1: twitch(clock, browser, true); break;
    case 2: youTube(clock, browser, false); break;
    case 3: youTube(clock, browser, true); break;
    default: kick(clock, browser); break;
    }
    settle();
    return 0;
}
