// The vault against a real keyring, with secret-tool looking in from outside.
#include "accounts/Keychain.h"
#include "base/Json.h"
#include "support/Support.h"

#include <csignal>

namespace vellmore::test {
namespace {

const QString vaultService = "Vellmore Live", vaultAccount = "clés et comptes";

QByteArray stored(const QString& service = vaultService, const QString& account = vaultAccount)
{
    ChildProcess tool("secret-tool", {"lookup", "service", service, "account", account});
    tool.wait();
    return tool.output();
}

void store(const QString& value, const QString& service = vaultService, const QString& account = vaultAccount)
{
    run("sh",
        {"-c", R"(printf %s "$1" | secret-tool store --label=test service "$2" account "$3")", "sh", value, service, account});
}

class KeychainTest : public testing::Test {
protected:
    KeychainTest()
    {
        ChildProcess("secret-tool", {"clear", "service", vaultService}).wait();
        Keychain::forgetCache();
    }
    ~KeychainTest() override
    {
        signalKeyring(SIGCONT);
        Keychain::onSettled({});
    }

    // What the keyring holds once the writes asked so far are done.
    static QByteArray written()
    {
        Keychain::flush();
        return stored();
    }

    static bool read()
    {
        return waitUntil([] { return !Keychain::isReading(); });
    }

    static void signalKeyring(int number)
    {
        kill(readFile(qEnvironmentVariable("PRIVATE_DESKTOP") + "/pid/gnome-keyring-daemon")->trimmed().toInt(), number);
    }
};

TEST_F(KeychainTest, KeepsEverythingInOneItem)
{
    ASSERT_TRUE(read());
    EXPECT_EQ(Keychain::streamKey(Platform::twitch), "");
    EXPECT_EQ(Keychain::setStreamKey("  live_é \n", Platform::twitch), std::nullopt);
    Keychain::setStreamKey("gone", Platform::kick);
    Keychain::setStreamKey("  ", Platform::kick);
    Keychain::setSecret(" token ", "twitch.access");
    for (const std::optional<QString>& nothing : {std::optional<QString>(), std::optional<QString>("")}) {
        Keychain::setSecret("gone", "kick.access");
        Keychain::setSecret(nothing, "kick.access");
        EXPECT_EQ(Keychain::secret("kick.access"), std::nullopt);
    }
    EXPECT_EQ(parseJson(written()), parseJson(R"({"keys":{"twitch":"live_é"},"secrets":{"twitch.access":" token "}})"));

    Keychain::forgetCache();
    ASSERT_TRUE(read());
    EXPECT_EQ(Keychain::streamKey(Platform::twitch), "live_é");
    EXPECT_EQ(Keychain::secret("twitch.access"), " token ");
}

TEST_F(KeychainTest, SettersThatRaceLoseNothing)
{
    {
        std::vector<std::jthread> setters;
        for (int index = 0; index < 12; ++index)
            setters.emplace_back([index] { EXPECT_EQ(Keychain::setSecret("value", QString::number(index)), std::nullopt); });
    }
    EXPECT_EQ(member(*parseJson(written()), "secrets").size(), 12u);
}

TEST_F(KeychainTest, MovesTheItemsOfEarlierVersionsIntoTheVault)
{
    store("old key", "Korvi Studio stream keys", "youtube");
    store("old token", "Korvi Studio accounts", "kick.refresh");
    ASSERT_TRUE(read());
    EXPECT_EQ(Keychain::streamKey(Platform::youtube), "old key");
    EXPECT_EQ(parseJson(stored()), parseJson(R"({"keys":{"youtube":"old key"},"secrets":{"kick.refresh":"old token"}})"));
    EXPECT_EQ(stored("Korvi Studio stream keys", "youtube"), "");
    EXPECT_EQ(stored("Korvi Studio accounts", "kick.refresh"), "");
}

TEST_F(KeychainTest, CopiesAnUndecodableVaultBeforeReplacingIt)
{
    const QByteArray damaged = R"({"keys":{"twitch":"precious"}})";
    store(damaged);
    ASSERT_TRUE(read());
    EXPECT_EQ(Keychain::streamKey(Platform::twitch), "");
    EXPECT_EQ(Keychain::setStreamKey("new", Platform::kick), std::nullopt);
    EXPECT_EQ(parseJson(written()), parseJson(R"({"keys":{"kick":"new"},"secrets":{}})"));
    EXPECT_EQ(stored(vaultService, "clés et comptes (copie illisible)"), damaged);
}

// No call waits for the keyring. While it has not answered, nothing is known rather than missing; once it has kept silent for
// longer than the patience, it is a keyring that does not answer, until it does.
TEST_F(KeychainTest, NoCallWaitsForAStuckKeyringAndItIsReadOnceItAnswers)
{
    store(R"({"keys":{"twitch":"key"},"secrets":{}})");
    std::atomic<int> settled = 0;
    Keychain::onSettled([&] { ++settled; });
    signalKeyring(SIGSTOP);
    const double began = hostSeconds();
    EXPECT_TRUE(Keychain::isReading());
    EXPECT_EQ(Keychain::streamKey(Platform::twitch), "");
    EXPECT_EQ(Keychain::problem(), std::nullopt);
    EXPECT_EQ(Keychain::setStreamKey("typed meanwhile", Platform::kick), std::nullopt);
    EXPECT_LT(hostSeconds() - began, 1); // the patience is 5 s
    EXPECT_TRUE(Keychain::isReading());

    ASSERT_TRUE(waitUntil([&] { return settled > 0; }));
    EXPECT_FALSE(Keychain::isReading());
    EXPECT_TRUE(Keychain::problem().value_or("").startsWith("Aucun trousseau"));
    EXPECT_TRUE(Keychain::setStreamKey("other", Platform::twitch).value_or("").startsWith("Aucun trousseau"));

    signalKeyring(SIGCONT);
    ASSERT_TRUE(waitUntil([&] { return settled > 1 && Keychain::streamKey(Platform::twitch) == "key"; }));
    EXPECT_EQ(Keychain::streamKey(Platform::kick), "typed meanwhile");
    EXPECT_EQ(parseJson(written()), parseJson(R"({"keys":{"twitch":"key","kick":"typed meanwhile"},"secrets":{}})"));
}

TEST_F(KeychainTest, ALockedVaultIsEmptyUntilUnlockedAndNeverOverwritten)
{
    store(R"({"keys":{"twitch":"key"},"secrets":{}})");
    run("dbus-send",
        {"--print-reply", "--dest=org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
            "array:objpath:/org/freedesktop/secrets/collection/login"});
    ASSERT_TRUE(read());
    EXPECT_EQ(Keychain::streamKey(Platform::twitch), "");
    EXPECT_TRUE(Keychain::setSecret("token", "twitch.access").value_or("").contains("verrouillé"));
    EXPECT_TRUE(Keychain::problem());

    const ChildProcess unlocked(
        "bash", {"-c", "exec gnome-keyring-daemon --foreground --replace --unlock --components=secrets < <(printf desk)"});
    ASSERT_TRUE(waitUntil([] { return Keychain::streamKey(Platform::twitch) == "key"; }));
    EXPECT_EQ(Keychain::secret("twitch.access"), std::nullopt);
    EXPECT_EQ(Keychain::problem(), std::nullopt);
}

} // namespace
} // namespace vellmore::test
