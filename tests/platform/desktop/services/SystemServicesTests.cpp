// The system services against a real session bus and sound server, with stand-ins for the desktop's own programs.
#include "base/Files.h"
#include "platform/desktop/AwakeActivity.h"
#include "platform/desktop/SystemSound.h"
#include "platform/desktop/SystemStatus.h"
#include "platform/desktop/Workspace.h"
#include "support/BusService.h"
#include "support/Opener.h"
#include "support/Support.h"

#include <QDBusArgument>
#include <QDBusUnixFileDescriptor>
#include <QUrlQuery>

#include <poll.h>
#include <unistd.h>

using namespace vellmore;
using namespace vellmore::desktop;
using namespace vellmore::test;

namespace {

void put(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_FALSE(writeFileAtomically(path, content));
}

} // namespace

TEST(Workspace, RevealsThroughTheFileManagerOrElseOpensTheFolder)
{
    const Opener opener;
    revealFile("/films/Clip #1 é.mov");
    EXPECT_EQ(opener.take(), "/films");

    BusService fileManager("org.freedesktop.FileManager1");
    revealFile("/films/Clip #1 é.mov");
    EXPECT_EQ(fileManager.take("ShowItems").arguments()[0].toStringList(), QStringList{"file:///films/Clip%20%231%20%C3%A9.mov"});
}

TEST(Workspace, NothingOpenedCanPassForAnOption)
{
    const Opener opener;
    EXPECT_FALSE(openUrl(QUrl("--manual")));
    EXPECT_TRUE(openFile("--manual"));
    EXPECT_EQ(opener.take(), QDir::current().filePath("--manual"));
}

TEST(Workspace, MailSaysWhetherItOpenedAndWhetherTheAttachmentWentAlong)
{
    const Email email{"aide@example.org", "Problème", "a&b=c\n100 % -n", scratchFolder() + "/rapport.zip"};
    put(email.attachment, "zip");
    std::optional<EmailOutcome> outcome;
    const auto compose = [&] {
        outcome.reset();
        composeEmail(email, [&](EmailOutcome result) { outcome = result; });
    };

    // Without a portal, xdg-email hands the opener a link that names the attachment, which not every program reads.
    const Opener opener;
    compose();
    const QUrlQuery link(QUrl(opener.take()));
    EXPECT_EQ(link.queryItemValue("to", QUrl::FullyDecoded), email.recipient);
    EXPECT_EQ(link.queryItemValue("body", QUrl::FullyDecoded).remove('\r'), email.body); // it ends lines as mail does
    EXPECT_EQ(link.queryItemValue("attach", QUrl::FullyDecoded), email.attachment);
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->opened);
    EXPECT_FALSE(outcome->attached);

    // A desktop that can open no mail program is not told that the message is ready.
    const QString refusing = scratchFolder();
    put(refusing + "/xdg-open", "#!/bin/sh\nexit 4\n");
    QFile::setPermissions(refusing + "/xdg-open", QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", refusing.toLocal8Bit() + ':' + path);
    compose();
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->opened);
    qputenv("PATH", path);

    BusService portal("org.freedesktop.portal.Desktop");
    compose();
    const QDBusMessage call = portal.take("ComposeEmail");
    portal.grant(call);
    const auto options = qdbus_cast<QVariantMap>(call.arguments()[1]);
    EXPECT_EQ(options["subject"].toString(), email.subject);
    const auto files = qdbus_cast<QList<QDBusUnixFileDescriptor>>(options["attachment_fds"]);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(readFile(QString("/proc/self/fd/%1").arg(files[0].fileDescriptor())), "zip");
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->opened && outcome->attached);
}

TEST(AwakeActivity, HoldsItsInhibitorsExactlyAsLongAsItLives)
{
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    std::array<int, 2> lock{};
    ASSERT_EQ(pipe(lock.data()), 0);
    const auto isReleased = [&] {
        pollfd end{lock[0], POLLIN, 0};
        return poll(&end, 1, 0) == 1;
    };
    BusService logind("org.freedesktop.login1", [&](const QDBusMessage&) {
        QDBusUnixFileDescriptor handedOver;
        handedOver.giveFileDescriptor(std::exchange(lock[1], -1));
        return QVariantList{QVariant::fromValue(handedOver)};
    });
    BusService screenSaver("org.freedesktop.ScreenSaver", [](const QDBusMessage&) { return QVariantList{7U}; });

    std::optional<AwakeActivity> activity(std::in_place, AwakeActivity::Scope::systemAndDisplay, "live");
    EXPECT_EQ(logind.take("Inhibit").arguments()[0].toString(), "sleep:idle");
    screenSaver.take("Inhibit");
    runFor(0.2);
    EXPECT_FALSE(isReleased());
    activity.reset();
    EXPECT_TRUE(waitUntil(isReleased));
    EXPECT_EQ(screenSaver.take("UnInhibit").arguments()[0].toUInt(), 7U);

    // An activity that ends before the desktop has answered leaves nothing behind either.
    ASSERT_EQ(pipe(lock.data()), 0);
    AwakeActivity(AwakeActivity::Scope::systemAndDisplay, "live");
    screenSaver.take("UnInhibit");
    EXPECT_TRUE(waitUntil(isReleased));
}

TEST(SystemStatus, BatteryIsTheMachinesOwnAndOnlyWhileDischarging)
{
    const QString root = scratchFolder();
    const auto battery = [&](const QString& name, const QMap<QString, QByteArray>& files) {
        put(root + '/' + name + "/type", "Battery\n");
        for (const QString& file : files.keys())
            put(root + '/' + name + '/' + file, files[file] + '\n');
    };
    battery("mouse", {{"scope", "Device"}, {"status", "Discharging"}, {"capacity", "3"}});
    battery("BAT0", {{"status", "Charging"}, {"capacity", "4"}, {"energy_full", "20000"}});
    EXPECT_EQ(readBatteryPercent(root), std::nullopt);
    battery("BAT0", {{"status", "Discharging"}});
    EXPECT_EQ(readBatteryPercent(root), 4);
    battery("BAT1", {{"status", "Not charging"}, {"capacity", "100"}, {"energy_full", "60000"}});
    EXPECT_EQ(readBatteryPercent(root), 76);
}

TEST(SystemStatus, MemoryPressureFollowsStallsAndWhatIsLeft)
{
    using enum MemoryPressure;
    const QString proc = scratchFolder();
    EXPECT_EQ(readMemoryPressure(proc), normal);
    for (const auto& [some, full, available, expected] : {std::tuple(0.5, 0.1, 500, normal), {25.0, 2.0, 500, warning},
             {60.0, 30.0, 500, critical}, {0.0, 0.0, 60, warning}, {0.0, 0.0, 20, critical}}) {
        put(proc + "/pressure/memory",
            QString("some avg10=%1 avg60=0.00\nfull avg10=%2 avg60=0.00\n").arg(some).arg(full).toUtf8());
        put(proc + "/meminfo", QString("MemTotal:   1000 kB\nMemFree: 1 kB\nMemAvailable:  %1 kB\n").arg(available).toUtf8());
        EXPECT_EQ(readMemoryPressure(proc), expected) << some << ' ' << full << ' ' << available;
    }
}

TEST(SystemStatus, TheMonitorKnowsTheRoomOfAFolderNotMadeYet)
{
    const SystemMonitor monitor(scratchFolder() + "/not/yet");
    ASSERT_TRUE(waitUntil([&] { return monitor.status().has_value(); }));
    EXPECT_GT(monitor.status()->freeDiskBytes.value_or(0), 0);
    EXPECT_GT(processMemoryBytes(), 1 << 20);
    EXPECT_LT(processMemoryBytes(), physicalMemoryBytes());
}

TEST(SystemSound, IsHeardOnTheDefaultOutput)
{
    ChildProcess ear("pw-record", {"--target=speakers", "-P", "{ stream.capture.sink=true }", "-"});
    ASSERT_TRUE(waitUntil([&] { return !ear.output().isEmpty(); }));
    playSound(SystemSound::basso);
    EXPECT_TRUE(waitUntil([&] { return ear.output().size() - ear.output().count('\0') > 10'000; }));
}
