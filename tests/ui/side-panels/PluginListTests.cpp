// The list of installed effects in the plug-in popover, over real bundles copied into plug-in folders of the test's own:
// it is read away from the main thread, shown at once from the last reading, and brought up to date in place when a
// bundle comes into a folder.
#include "base/UserDefaults.h"
#include "support/EngineInternals.h"
#include "support/ui/WindowFixture.h"

#include <QDir>
#include <QPointer>

#include <condition_variable>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellmore::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* amplifier = "Simple amplifier";
constexpr const char* limiter = "x42-dpl - Digital Peak Limiter Stereo";
constexpr const char* equaliser = "x42-eq - Parametric Equalizer Stereo";
constexpr const char* reading = "Lecture des plugins installés…";

void copyInstalledBundle(const QString& name, const QString& folder)
{
    ASSERT_EQ(QProcess::execute("cp", {"-r", "--", "/usr/lib/lv2/" + name, folder}), 0);
}

// A bundle whose manifest is a pipe. Each reading of it waits for this object's thread, which notes the thread that
// reads and, while held, keeps it waiting unless it is the main thread.
class SlowBundle {
public:
    explicit SlowBundle(const QString& folder)
        : m_path(folder + "/slow.lv2/manifest.ttl")
    {
        EXPECT_TRUE(QDir().mkpath(folder + "/slow.lv2"));
        EXPECT_EQ(mkfifo(m_path.toLocal8Bit().constData(), 0600), 0);
        m_canonical = QFileInfo(m_path).canonicalFilePath().toStdString();
        m_thread = std::thread([this] { serve(); });
    }
    SlowBundle(const SlowBundle&) = delete;
    SlowBundle& operator=(const SlowBundle&) = delete;

    // The manifest becomes a plain file, so that a later reading does not wait for ever.
    ~SlowBundle()
    {
        {
            const std::scoped_lock lock(m_mutex);
            m_isStopping = true;
        }
        m_wake.notify_all();
        // Both ends at once: the thread's opening returns, and so does that of a reader that has yet to be served.
        const int both = ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
        QFile plain(m_path + ".plain");
        EXPECT_TRUE(plain.open(QIODevice::WriteOnly) && plain.write(manifest) == qint64(std::strlen(manifest)));
        plain.close();
        EXPECT_EQ(std::rename(plain.fileName().toLocal8Bit().constData(), m_path.toLocal8Bit().constData()), 0);
        m_thread.join();
        ::close(both);
    }

    void hold(bool isHeld)
    {
        {
            const std::scoped_lock lock(m_mutex);
            m_isHeld = isHeld;
        }
        m_wake.notify_all();
    }
    bool isHolding() const
    {
        const std::scoped_lock lock(m_mutex);
        return m_isHolding;
    }
    int readings() const
    {
        const std::scoped_lock lock(m_mutex);
        return m_readings;
    }
    int readingsOnMainThread() const
    {
        const std::scoped_lock lock(m_mutex);
        return m_readingsOnMainThread;
    }

private:
    static constexpr const char* manifest = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n";
    static constexpr int looks = 5000; // a millisecond apart

    void serve()
    {
        for (;;) {
            const int pipe = ::open(m_path.toLocal8Bit().constData(), O_WRONLY);
            if (pipe < 0)
                return;
            std::unique_lock lock(m_mutex);
            if (m_isStopping) {
                ::close(pipe);
                return;
            }
            lock.unlock();
            const bool isMain = readerThread() == getpid();
            lock.lock();
            ++m_readings;
            m_readingsOnMainThread += isMain ? 1 : 0;
            m_isHolding = !isMain;
            m_wake.wait(lock, [&] { return !m_isHeld || isMain || m_isStopping; });
            m_isHolding = false;
            lock.unlock();
            EXPECT_EQ(::write(pipe, manifest, std::strlen(manifest)), ssize_t(std::strlen(manifest)));
            ::close(pipe);
            // Until the reader has closed its end, another opening would not wait and would feed it a second copy.
            for (int look = 0; look < looks && isOpen(); ++look)
                std::this_thread::sleep_for(1ms);
        }
    }

    std::string linkOf(const QByteArray& descriptor) const
    {
        std::array<char, 4096> target{};
        const ssize_t length = ::readlink(descriptor.constData(), target.data(), target.size() - 1);
        return length > 0 ? std::string(target.data(), std::size_t(length)) : std::string();
    }

    bool isOpen() const
    {
        const QStringList descriptors = QDir("/proc/self/fd").entryList(QDir::System | QDir::NoDotAndDotDot);
        return std::ranges::any_of(
            descriptors, [&](const QString& name) { return linkOf("/proc/self/fd/" + name.toLatin1()) == m_canonical; });
    }

    // The thread that waits in read(2) on the pipe, as the kernel tells of each thread's system call; 0 if none shows.
    pid_t readerThread() const
    {
        for (int look = 0; look < looks; ++look) {
            for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile call("/proc/self/task/" + task + "/syscall");
                const QList<QByteArray> fields = call.open(QIODevice::ReadOnly) ? call.readAll().split(' ') : QList<QByteArray>();
                if (fields.size() < 2 || fields[0] != "0")
                    continue;
                if (linkOf("/proc/self/fd/" + QByteArray::number(fields[1].toLongLong(nullptr, 0))) == m_canonical)
                    return task.toInt();
            }
            std::this_thread::sleep_for(1ms);
        }
        return 0;
    }

    const QString m_path;
    std::string m_canonical;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_isHeld = false;
    bool m_isHolding = false;
    bool m_isStopping = false;
    int m_readings = 0;
    int m_readingsOnMainThread = 0;
    std::thread m_thread;
};

class PluginList : public WindowFixture {
protected:
    void SetUp() override
    {
        m_previousPath = qgetenv("LV2_PATH");
        folder = scratchFolder() + "/lv2";
        madeLater = scratchFolder() + "/made-later/lv2";
        ASSERT_TRUE(QDir().mkpath(folder));
        qputenv("LV2_PATH", (folder + ':' + madeLater).toLocal8Bit());
        copyInstalledBundle("amp-swh.lv2", folder);
        slow = std::make_unique<SlowBundle>(folder);
    }

    void TearDown() override
    {
        slow.reset(); // its readers are the engine's, which waits for them as it ends
        WindowFixture::TearDown();
        qputenv("LV2_PATH", m_previousPath);
    }

    void openWindow()
    {
        UserDefaults::setValue("chatFolded", true);
        open({}, {1440, 1000});
    }

    QString folder;
    QString madeLater;
    std::unique_ptr<SlowBundle> slow;

private:
    QByteArray m_previousPath;
};

TEST_F(PluginList, OpensAtOnceAndSaysSoWhileTheEffectsAreBeingReadOnAnotherThread)
{
    slow->hold(true);
    openWindow();
    click("Plugins");
    EXPECT_TRUE(isShown(reading));
    EXPECT_FALSE(isShown(amplifier));

    slow->hold(false);
    ASSERT_TRUE(waitUntil([&] { return isShown(amplifier); }));
    EXPECT_FALSE(isShown(reading));
    EXPECT_GT(slow->readings(), 0);
    EXPECT_EQ(slow->readingsOnMainThread(), 0);
}

TEST_F(PluginList, ABundleThatComesIntoAPluginFolderIsListedWhileTheListIsOpenAndLoads)
{
    openWindow();
    click("Plugins");
    type("Rechercher*", "x42");
    ASSERT_TRUE(waitUntil([&] { return !isShown(reading); }));
    EXPECT_FALSE(isShown(limiter));

    copyInstalledBundle("dpl.lv2", folder);
    EXPECT_TRUE(waitUntil([&] { return isShown(limiter); }));
    ASSERT_TRUE(QDir().mkpath(madeLater));
    copyInstalledBundle("fil4.lv2", madeLater);
    EXPECT_TRUE(waitUntil([&] { return isShown(equaliser); }));

    click(limiter);
    ASSERT_EQ(engine->plugins(1).size(), 1u);
    EXPECT_TRUE(
        waitUntil([&] { return EngineInternals::pluginHost(*engine).unit(engine->plugins(1).front().id, 1) != nullptr; }));
    EXPECT_FALSE(engine->alert());
    EXPECT_EQ(slow->readingsOnMainThread(), 0);
}

TEST_F(PluginList, ReopenedItShowsTheLastListAtOnceAndTheNewOneInPlace)
{
    openWindow();
    click("Plugins");
    ASSERT_TRUE(waitUntil([&] { return isShown(amplifier); }));
    press("Escape");

    slow->hold(true);
    copyInstalledBundle("dpl.lv2", folder);
    ASSERT_TRUE(waitUntil([&] { return slow->isHolding(); })) << "the new bundle is read";
    click("Plugins");
    EXPECT_TRUE(isShown(amplifier));
    EXPECT_FALSE(isShown(limiter) || isShown(reading));

    const QPointer<QWidget> row = find(amplifier);
    slow->hold(false);
    EXPECT_TRUE(waitUntil([&] { return isShown(limiter); }));
    EXPECT_TRUE(row && find(amplifier) == row) << "the row was made again";
}

} // namespace
} // namespace vellmore::test
