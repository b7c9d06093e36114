// The three platforms as loopback stand-ins, a clock moved by hand, and a browser that only notes what it is asked to open.
#pragma once

#include "accounts/Keychain.h"
#include "accounts/SignIn.h"
#include "base/Json.h"
#include "platform/net/Async.h"
#include "support/PlatformStandIn.h"
#include "support/Support.h"

namespace vellmore::test {

using Form = QMap<QString, QString>;
using Phase = SignInState::Phase;

inline Json bodyOf(const ServedRequest& request)
{
    return parseJson(request.body).value_or(Json());
}

template <typename Result>
Task<> storeResult(Task<Result> task, std::shared_ptr<std::optional<Result>> result)
{
    *result = co_await task;
}

// Where the task's result will appear; it stays empty when the task is cancelled.
template <typename Result>
std::shared_ptr<std::optional<Result>> futureOf(Task<Result> task)
{
    const auto result = std::make_shared<std::optional<Result>>();
    storeResult(std::move(task), result);
    return result;
}

template <typename Result>
Result resultOf(Task<Result> task)
{
    const auto result = futureOf(std::move(task));
    EXPECT_TRUE(waitUntil([&] { return result->has_value(); }));
    return result->value_or(Result{});
}

class PlatformFixture : public testing::Test {
protected:
    PlatformFixture()
    {
        for (const QString platform : {"twitch", "youtube", "kick"}) {
            for (const char* secret : {".access", ".refresh", ".clientSecret"})
                Keychain::setSecret(std::nullopt, platform + secret);
        }
        // The studio reads the keyring at launch, and configures the accounts again once it has.
        EXPECT_TRUE(waitUntil([] { return !Keychain::isReading(); }));
    }

    void storeTokens(const QString& platform)
    {
        ASSERT_FALSE(Keychain::setSecret("access-1", platform + ".access"));
        ASSERT_FALSE(Keychain::setSecret("refresh-1", platform + ".refresh"));
    }

    // Moves the clock to each next timer in turn, whenever the code under test has come to rest on one.
    [[nodiscard]] bool advanceUntil(const std::function<bool()>& condition)
    {
        return waitUntil([&] {
            if (!condition())
                clock.advanceToNext();
            return condition();
        });
    }

    PlatformStandIn server;
    ManualScheduler clock;
    QList<QUrl> opened;
    const PageOpener browser = [this](const QUrl& page) { opened << page; };
};

} // namespace vellmore::test
