#include "support/studio/Studio.h"
#include "model/Tip.h"

#include "accounts/Keychain.h"
#include "base/AppInfo.h"
#include "base/AppPaths.h"
#include "base/Files.h"
#include "live/LiveRecovery.h"
#include "model/SettingsStore.h"
#include "remote/RemoteAPI.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QTcpSocket>

#include <csignal>

namespace vellmore::test {
namespace {

const QString token = "testtoken234";
constexpr quint16 port = RemoteAPI::port;
constexpr int timingPeriodSeconds = 5;

QString toneFile(int hertz, double amplitude)
{
    const QString path = scratchFolder() + "/tone.wav";
    const QString tone = QString("aevalsrc=%1*sin(2*PI*%2*t):s=48000:d=1,aloop=300:48000").arg(amplitude).arg(hertz);
    run("ffmpeg", {"-f", "lavfi", "-i", tone, "-af", "pan=stereo|c0=c0|c1=c0", path});
    return path;
}

} // namespace

AppSettings Studio::plainSettings()
{
    AppSettings settings;
    settings.onboardingDone = true;
    for (const char* tip : caseNames(Tip{}))
        settings.seenTips << tip;
    settings.remoteToken = token;
    settings.floatingRemote = false;
    settings.transition = TransitionStyle::cut;
    settings.scenes = {StudioScene::make("Caméra", SceneLayout::camera)};
    settings.activeSceneID = settings.scenes[0].id;
    settings.editingTabAdded = settings.editingFollowsApp = true;
    for (DestinationConfig& destination : settings.destinations)
        destination.enabled = false;
    return settings;
}

void Studio::addDestination(AppSettings& settings, Platform platform, CanvasFormat format, const QString& server)
{
    DestinationConfig& destination = settings.destination(platform);
    destination.enabled = true;
    destination.format = format;
    destination.server = server;
    EXPECT_EQ(Keychain::setStreamKey(rawValue(platform), platform), std::nullopt);
}

Studio::Studio(
    const AppSettings& settings, const QMap<QString, QString>& environment, const QStringList& launcher, const QString& command)
{
    EXPECT_TRUE(SettingsStore::save(settings));
    Keychain::flush(); // the keys that the test stored are in the keyring before the program reads it
    const QStringList line = launcher + QStringList{command};
    m_process = std::make_unique<ChildProcess>(line.first(), line.mid(1), environment);
    EXPECT_TRUE(waitUntil([this] { return state().is_object() || !m_process->isRunning(); }, 60));
    EXPECT_TRUE(m_process->isRunning()) << m_process->errors().toStdString();
}

Studio::~Studio()
{
    if (testing::Test::HasFailure())
        std::cerr << m_process->errors().toStdString();
    if (const qint64 serving = servingProcess()) {
        kill(static_cast<pid_t>(serving), SIGTERM);
        EXPECT_TRUE(waitUntil([] { return servingProcess() == 0; }));
    }
    LiveRecovery::liveEnded();
}

QString Studio::program()
{
    return QDir::cleanPath(programFolder() + "/../bin/KorviStudio");
}

qint64 Studio::servingProcess()
{
    const QString listeners = run("ss", {"-Hltnp", "sport", "=", ':' + QString::number(port)});
    return QRegularExpression("pid=(\\d+)").match(listeners).captured(1).toLongLong();
}

QString Studio::address(const QString& route)
{
    return QString("http://127.0.0.1:%1/%2/%3").arg(port).arg(token, route);
}

Studio::Answer Studio::request(const QString& route)
{
    QTcpSocket socket;
    socket.connectToHost("127.0.0.1", port);
    if (!socket.waitForConnected())
        return {};
    socket.write(("GET /" + token + '/' + route + " HTTP/1.1\r\n\r\n").toUtf8());
    EXPECT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; })) << route;
    const QString response = socket.isOpen() ? socket.readAll() : QByteArray();
    return {response.section(' ', 1, 1).toInt(), response.section("\r\n\r\n", 1)};
}

void Studio::perform(const QString& route)
{
    EXPECT_EQ(request(route).text, "ok") << route;
}

Json Studio::state()
{
    return parseJson(request("state").text.toUtf8()).value_or(Json());
}

int Studio::quit()
{
    m_process->signal(SIGTERM);
    return m_process->wait();
}

QStringList Studio::movies(const QString& pattern)
{
    QStringList paths;
    for (QDirIterator file(AppPaths::recordings(), {pattern + ".mov"}, QDir::Files, QDirIterator::Subdirectories);
         file.hasNext();)
        paths << file.next();
    paths.sort();
    return paths;
}

Studio::Timings Studio::timingsSince(const QDateTime& since)
{
    static const QRegularExpression line(
        R"(^(\S+ \S+) \+0000 \| fil principal : tour le plus long (\d+) ms \| rendu : ([\d.]+) ms)");
    Timings timings;
    for (const QString& text : QString(readFile(AppPaths::support() + "/timing-debug.log").value_or("")).split('\n')) {
        const QRegularExpressionMatch match = line.match(text);
        QDateTime end = QDateTime::fromString(match.captured(1), "yyyy-MM-dd HH:mm:ss");
        end.setTimeSpec(Qt::UTC);
        if (!match.hasMatch() || end.addSecs(-timingPeriodSeconds - 1) < since) // the stamp has no fraction of a second
            continue;
        if (const double turn = match.captured(2).toDouble(); !(turn <= timings.mainTurnMs))
            std::tie(timings.mainTurnMs, timings.mainTurnBy) = std::pair(turn, end);
        if (const double turn = match.captured(2).toDouble(); turn >= longestMainTurnMs)
            timings.slowTurns.emplace_back(end, turn);
        if (const double gap = match.captured(3).toDouble(); !(gap <= timings.renderGapMs))
            std::tie(timings.renderGapMs, timings.renderGapBy) = std::pair(gap, end);
    }
    return timings;
}

Studio::Timings Studio::printTimingsSince(const QDateTime& since)
{
    const Timings timings = timingsSince(since);
    const auto after = [&](const QDateTime& end) { return since.secsTo(end); };
    std::printf("longest turn of the main thread: %.0f ms, in the 5 s before %lld s (goal: under %g)\n", timings.mainTurnMs,
        after(timings.mainTurnBy), longestMainTurnMs);
    std::printf("longest stall of the render thread: %.1f ms between two pictures, in the 5 s before %lld s\n",
        timings.renderGapMs, after(timings.renderGapBy));
    if (!timings.slowTurns.empty()) {
        std::printf("turns over the goal, in the 5 s before:");
        for (const auto& [end, turn] : timings.slowTurns)
            std::printf(" %lld s (%.0f ms);", after(end), turn);
        std::printf("\n");
    }
    std::fflush(stdout);
    return timings;
}

MicrophoneTone::MicrophoneTone(int hertz, double amplitude)
    : ChildProcess("pw-play", {"--target", "mic-feed", toneFile(hertz, amplitude)})
{
}

} // namespace vellmore::test
