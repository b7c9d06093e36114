#include "base/AppPaths.h"
#include "base/AudioBlock.h"
#include "base/BytePool.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/LeakReports.h"
#include "base/Log.h"
#include "base/MainThread.h"
#include "base/Published.h"
#include "base/SerialQueue.h"
#include "base/Text.h"
#include "base/VideoFrame.h"
#include "support/Support.h"

#include <QFile>

#include <atomic>
#include <dlfcn.h>
#include <future>
#include <thread>

namespace vellmore::test {

TEST(Text, FormatsWithoutReadingArgumentsAsFormats)
{
    EXPECT_EQ(formatText("%@ et %@", "%@ %d", QString("é")), "%@ %d et é");
    EXPECT_EQ(formatText("%d:%02d %.1f %+.0f %d %%", 3, 7, 2.26, 4.0, -5), "3:07 2.3 +4 -5 %");
    EXPECT_EQ(formatText("%2$@ %1$02X %3$@", 10, "a"), "a 0A %3$@");
    EXPECT_EQ(formatText("100 % sûr, %03d", -4), "100 % sûr, -04");
    EXPECT_EQ(L("Sans traduction %@"), "Sans traduction %@");
}

TEST(Text, CountsAndTrimsAsAReaderWould)
{
    const QString text = "e\u0301👨‍👩‍👧🇫🇷!";
    EXPECT_EQ(graphemeCount(text), 4);
    EXPECT_EQ(firstGraphemes(text, 2), "e\u0301👨‍👩‍👧");
    EXPECT_EQ(lastGraphemes(text, 2), "🇫🇷!");
    EXPECT_EQ(trimSpaces("\u00a0\t a \n "), "a \n");
    EXPECT_EQ(trimSpacesAndNewlines("\n a \n "), "a");
}

TEST(Json, RefusesHostileTextAndNeverCoerces)
{
    for (const QByteArray& text : {QByteArray("{"), QByteArray("1e999"), QByteArray(100000, '[') + QByteArray(100000, ']')})
        EXPECT_FALSE(parseJson(text));
    const Json json = *parseJson(R"({"a":30.0,"b":30.5,"c":"30","d":18446744073709551615,"e":"\"[[["})");
    EXPECT_EQ(asInt(member(json, "a")), 30);
    for (const char* key : {"b", "c", "d", "missing"})
        EXPECT_FALSE(asInt64(member(json, key))) << key;
    EXPECT_FALSE(asString(member(element(member(json, "a"), 3), "x")));
}

TEST(Uuid, ReadsOnlyTheHyphenatedForm)
{
    EXPECT_EQ(Uuid::parse("0000abcd-0000-4000-8000-00000000000f")->toString(), "0000ABCD-0000-4000-8000-00000000000F");
    EXPECT_FALSE(Uuid::parse("{0000abcd-0000-4000-8000-00000000000f}"));
    EXPECT_NE(Uuid::create(), Uuid::create());
}

TEST(Files, StoredNamesStayInTheirFolder)
{
    const std::map<QString, QString> cases{
        {"a/b/c.png", "c.png"}, {"../../c.png", "c.png"}, {"c.png/", "c.png"}, {"..", "_"}, {".", "_"}, {"", "_"}};
    for (const auto& [name, file] : cases)
        EXPECT_EQ(safeFile("/f", name), "/f/" + file);
}

TEST(Files, SecretsAndLogsAreForTheOwnerOnly)
{
    const QString secret = AppPaths::settingsFile();
    ASSERT_FALSE(writeFileAtomically(secret, "old"));
    ASSERT_FALSE(writeFileAtomically(secret, "new", FileAccess::ownerOnly));
    appendLog("test.log", "bonjour");
    flushLogs();
    EXPECT_EQ(readFile(secret), "new");
    EXPECT_TRUE(readFile(AppPaths::support() + "/test.log")->endsWith(" bonjour\n"));
    for (const QString& path : {secret, AppPaths::support(), AppPaths::support() + "/test.log"})
        EXPECT_FALSE(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther)) << path;
    EXPECT_TRUE(writeFileAtomically(secret + "/impossible", "x"));
}

TEST(Timers, FireInOrderUntilCancelled)
{
    ManualScheduler clock;
    QString calls;
    const Timer once = clock.after(2.5, [&] { calls += 'o'; });
    Timer replaced = clock.after(1, [&] { calls += 'x'; });
    replaced = clock.every(1, [&] {
        calls += 'r';
        if (calls.size() > 3)
            replaced.cancel();
    });
    clock.advance(60);
    EXPECT_EQ(calls, "rror");
    EXPECT_FALSE(once.isActive());
}

TEST(SerialQueue, IsBoundedAndItsResultsDieWithTheirOwner)
{
    std::promise<void> started, release;
    std::vector<int> results;
    Lifetime owner, superseded;
    {
        SerialQueue queue("korvi.test");
        queue.post([&] {
            started.set_value();
            release.get_future().wait();
        });
        started.get_future().wait();
        const auto keep = [&](int result) { results.push_back(result); };
        EXPECT_TRUE(queue.tryPost(2, [report = owner.onMain(keep)] { report(1); }));
        EXPECT_TRUE(queue.tryPost(2, [report = superseded.onMain(keep)] { report(2); }));
        EXPECT_FALSE(queue.tryPost(2, [] { ADD_FAILURE(); }));
        release.set_value();
    }
    superseded.renew();
    settle();
    EXPECT_EQ(results, std::vector{1});
}

// As at quit, when a sound that has just been asked for loads the sound server's plug-ins.
TEST(LeakReports, KeepingTheLibrariesWaitsForNoThreadThatLoadsOne)
{
    std::atomic<bool> kept = false;
    std::jthread loader([folder = scratchFolder()](const std::stop_token& stop) {
        // Each time a copy of its own, since a library that is kept once is never mapped again.
        for (int copy = 0; !stop.stop_requested(); ++copy) {
            const QString path = QString("%1/loadable-%2.so").arg(folder).arg(copy);
            QFile::copy(LOADABLE_LIBRARY, path);
            if (void* library = dlopen(QFile::encodeName(path).constData(), RTLD_NOW))
                dlclose(library);
            QFile::remove(path);
        }
    });
    std::thread keeper([&kept] {
        for (int walk = 0; walk < 300; ++walk)
            keepLibrariesForLeakReport();
        kept = true;
    });
    if (!waitUntil([&] { return kept.load(); })) {
        // The two threads hold the loader's locks for good: nothing after this could end, not even the process.
        ADD_FAILURE() << "the walk over the loaded libraries and a library's loading wait for each other";
        std::fflush(stdout);
        std::_Exit(EXIT_FAILURE);
    }
    keeper.join();
}

TEST(Published, NotifiesBindingsOfRealChangesOnly)
{
    Published<std::optional<QString>> name;
    Published<int> count{1};
    int runs = 0;
    const QProperty<QString> text([&] { return ++runs, name().value_or("?") + QString::number(count()); });
    count = 1;
    name = "a";
    EXPECT_EQ(text.value(), "a1");
    name = std::nullopt;
    EXPECT_EQ(runs, 3);
}

TEST(Pools, ReuseMemoryButNotIdentityOrSound)
{
    auto frame = VideoFrame::make(1918, 1080);
    const auto [pixels, serial] = std::pair(frame->data(), frame->serial());
    frame.reset();
    frame = VideoFrame::make(1918, 1080);
    EXPECT_EQ(frame->data(), pixels);
    EXPECT_NE(frame->serial(), serial);
    EXPECT_FALSE(VideoFrame::make(0, 10));
    AudioBlock::make(480)->samples()[7] = 1;
    EXPECT_EQ(AudioBlock::make(480)->samples()[7], 0);
}

TEST(Pools, FreeWhatLiesUnusedForASecond)
{
    static HostTime now = 0;
    BytePool pool([] { return now; });
    constexpr std::size_t size = 4096;
    std::uint8_t* bytes = pool.take(size);
    pool.giveBack(bytes, size);
    now += hostTicksPerSecond * 9 / 10;
    pool.trim();
    EXPECT_EQ(pool.take(size), bytes);
    pool.giveBack(bytes, size);
    now += hostTicksPerSecond * 11 / 10;
    pool.trim();
    EXPECT_EQ(pool.idleBytes(), 0);
}

} // namespace vellmore::test
