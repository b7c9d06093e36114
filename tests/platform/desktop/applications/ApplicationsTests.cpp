// Telling applications apart by their many names, with real desktop files and processes.
#include "base/Files.h"
#include "platform/desktop/Applications.h"
#include "support/Support.h"

namespace vellmore::test {
namespace {

class Applications : public testing::Test {
protected:
    Applications()
    {
        qputenv("XDG_DATA_DIRS", m_folder.toUtf8());
        QDir(m_folder).mkdir("applications");
        install("org.example.Tracker", "Name=Tracker\nName[fr]=Traqueur\nExec=/opt/bin/trk %F\nCategories=Audio;Sequencer;");
        install("chrome-abc-Default", "Name=BandLab\nExec=/opt/google-chrome --app-id=abc\nStartupWMClass=crx_abc");
        install("com.discordapp.Discord", "Name=Discord\nExec=touch \"" + m_folder + "/was launched\" %U");
    }

    void install(const QString& id, const QString& fields)
    {
        writeFileAtomically(
            m_folder + "/applications/" + id + ".desktop", ("[Desktop Entry]\nType=Application\n" + fields).toUtf8());
    }

    const QString m_folder = scratchFolder();
};

TEST_F(Applications, EveryNameLeadsToOneIdentifier)
{
    const std::tuple<const char*, const char*, const char*, AppKind> cases[] = {
        {"Discord", "com.hnc.Discord", "Discord", AppKind::other},
        {"com.discordapp.Discord.desktop", "com.hnc.Discord", "Discord", AppKind::other},
        {"/usr/lib/ardour7/ardour-7.3.0~ds0", "org.ardour.Ardour", "Ardour", AppKind::music},
        {"firefox-esr", "org.mozilla.firefox", "Firefox", AppKind::browser},
        {"gimp-2.10", "org.gimp.GIMP", "GIMP", AppKind::editor},
        {"trk", "org.example.Tracker", "Traqueur", AppKind::music},
        {"crx_abc", "chrome-abc-Default", "BandLab", AppKind::other},
        {"SomeGame", "somegame", "Somegame", AppKind::other},
        {"com.tiktok.livestudio.desktop", "com.tiktok.livestudio.desktop", "TikTok LIVE Studio", AppKind::other},
        {"TikTok LIVE Studio.exe", "com.tiktok.livestudio.desktop", "TikTok LIVE Studio", AppKind::other},
    };
    for (const auto& [name, id, shown, kind] : cases) {
        EXPECT_EQ(applications::identify({"", name}), id);
        EXPECT_TRUE(applications::same(id, name)) << name;
        EXPECT_EQ(applications::displayName(id), shown);
        EXPECT_EQ(applications::kind(id), kind) << name;
    }
    EXPECT_FALSE(applications::same("", ""));
    EXPECT_FALSE(applications::same("discord", "zoom"));
}

TEST_F(Applications, FindsAndLaunchesWhatIsInstalled)
{
    EXPECT_TRUE(applications::installed(AppKind::music).contains("org.example.Tracker"));
    EXPECT_FALSE(applications::isInstalled("com.apple.FaceTime"));
    EXPECT_FALSE(applications::launch("com.apple.FaceTime"));
    ASSERT_TRUE(applications::launch("com.hnc.Discord"));
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(m_folder + "/was launched"); }));
}

TEST_F(Applications, SeesAProgramRunAndCountsItsHelperAsPartOfIt)
{
    const QString program = m_folder + "/renoise";
    ASSERT_TRUE(QFile::copy("/bin/bash", program));
    {
        ChildProcess process(program, {"-c", "tail --pid=$$ -f /dev/null & echo $!; wait"});
        ASSERT_TRUE(waitUntil([&] { return process.output().endsWith('\n'); }));
        EXPECT_EQ(applications::identifyProcess(process.output().trimmed().toLongLong()), "com.renoise.renoise");
        EXPECT_EQ(applications::findRunning("Renoise").value().name, "Renoise");
        EXPECT_TRUE(applications::findRunning(AppKind::music));
    }
    EXPECT_TRUE(waitUntil([] { return !applications::findRunning("Renoise"); }));
}

// The list is remembered from one look to the next for as long as a process keeps its names.
TEST_F(Applications, FollowsAProcessThatBecomesAnotherProgram)
{
    const QString program = m_folder + "/renoise", signal = m_folder + "/go";
    ASSERT_TRUE(QFile::copy("/bin/bash", program));
    ChildProcess process(program, {"-c", "while [ ! -e \"$0\" ]; do sleep 0.05; done; exec sleep 1000", signal});
    const auto renoise = [] { return applications::findRunning("Renoise"); };
    ASSERT_TRUE(waitUntil([&] { return renoise() && renoise()->pid == process.pid(); }));
    writeFileAtomically(signal, {});
    EXPECT_TRUE(waitUntil([&] { return !renoise(); }));
    EXPECT_EQ(QFile::symLinkTarget(QString("/proc/%1/exe").arg(process.pid())), QFileInfo("/bin/sleep").canonicalFilePath());
}

} // namespace
} // namespace vellmore::test
