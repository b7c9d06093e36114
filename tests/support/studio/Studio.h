// The real program on the private desktop, driven from outside as a button deck would: over HTTP.
#pragma once

#include "base/Json.h"
#include "model/AppSettings.h"
#include "support/RtmpServer.h"

#include <QDateTime>

#include <cmath>

namespace vellmore::test {

class Studio {
public:
    // Settings for a studio that needs no assistant, with one tab of one scene: camera 1 over the whole canvas.
    static AppSettings plainSettings();
    // Enables a destination on `server`; its stream key, put in the keyring, is the platform's raw value.
    static void addDestination(AppSettings& settings, Platform platform, CanvasFormat format, const QString& server);

    // Stores the settings, launches the program, and waits until it answers. A `launcher`, such as setpriv and its options,
    // runs the program in its place; `command` is the program as the user would start it.
    explicit Studio(const AppSettings& settings, const QMap<QString, QString>& environment = {}, const QStringList& launcher = {},
        const QString& command = program());
    // Also ends a program that the recovery watcher launched in place of the first.
    ~Studio();

    static QString program();
    ChildProcess& process() { return *m_process; }
    // Of whichever process now answers; 0 when none does.
    static qint64 servingProcess();

    static QString address(const QString& route);
    struct Answer {
        int status = 0;
        QString text;
    };
    static Answer request(const QString& route);
    // Fails the test unless the answer is "ok".
    static void perform(const QString& route);
    // Null while nothing answers.
    static Json state();

    // Sends SIGTERM, and gives the exit status.
    int quit();
    // The movies under the recordings folder whose name matches, such as "Replay*".
    static QStringList movies(const QString& pattern);

    // What the program's timing log says of the periods that began after `since`, each figure with the end of its period.
    // Not numbers where it says nothing.
    struct Timings {
        double mainTurnMs = NAN; // the longest turn of the main thread
        QDateTime mainTurnBy;
        double renderGapMs = NAN; // the longest that the picture stood still
        QDateTime renderGapBy;
        std::vector<std::pair<QDateTime, double>> slowTurns; // the periods whose longest turn missed the goal
    };
    static Timings timingsSince(const QDateTime& since);
    static constexpr double longestMainTurnMs = 100; // goal
    // Prints them, with the goal for the main thread, and gives them.
    static Timings printTimingsSince(const QDateTime& since);

private:
    std::unique_ptr<ChildProcess> m_process;
};

// A sine that comes out of the desktop's microphone for as long as this lives.
class MicrophoneTone : public ChildProcess {
public:
    explicit MicrophoneTone(int hertz, double amplitude);
};

} // namespace vellmore::test
