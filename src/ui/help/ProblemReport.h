// The problem report: a diagnostic archive on the desktop (the support folder's logs but the captions one, the newest crash
// report of this program and a summary), and an e-mail to the maker's support that the user sends from the mail program.
// The archive's files are read on a queue of their own; everything else is on the main thread.
#pragma once

#include "base/Files.h"

#include <QDateTime>

#include <functional>

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ProblemReport {

// From application.json; empty when the maker names none, and then the user gives it.
QString supportAddress();
// Whether a typed address can be handed to a mail program.
bool isPlausibleAddress(const QString& address);

// "Rapport Vellmore Live 2025-03-14 21h07": the archive's name, and its top folder's.
QString title(const QDateTime& now);

// Where this program's crash handler leaves its reports, one file each, named after the program.
QString crashFolder();
QString crashPrefix();
inline constexpr const char* crashExtension = ".crash";
struct Crash {
    QString path;
    QDateTime modified;
};
// Of this program only, by modification date.
std::optional<Crash> newestCrash(const QString& folder = crashFolder());

struct Facts {
    QString version;
    QString system; // the kernel and the distribution
    quint64 memoryBytes = 0;
    int processors = 0;
    bool isLive = false;
    bool isRecording = false;
    int fps = 0;
};
Facts factsOf(const StudioEngine& engine);
// "à lire.txt". Its labels are not translated: support reads them.
QString summary(const Facts& facts, const QString& description);
QString subject(const Facts& facts);
// The description with the version and system below it.
QString body(const Facts& facts, const QString& description);

struct Assembly {
    QString title;
    QString supportFolder;
    QString crashFolder;
    QString destination; // the archive's path
    QString summary;
    QStringList secrets; // masked wherever they appear
};
// The logs that go into the archive, by name, in the order of the folder's listing.
QStringList logsToCollect(const QString& supportFolder);
QByteArray masked(QByteArray text, const QStringList& secrets);
// Writes the archive in a private folder, reads it back, and only then puts it at its destination, replacing any earlier
// one. A file that cannot be read is left out, and named in the summary. Any thread.
Failure assemble(const Assembly& assembly);

struct Outcome {
    QString message;
    bool isSuccess = false; // a mail program has the message
    bool archiveFailed = false; // it was asked for, and could not be made
};
// Makes the archive when asked, then hands the e-mail to the mail program. `done` tells what really happened, later, on the
// main thread; the engine is not used after this returns.
void send(StudioEngine& engine, const QString& description, bool attachLogs, const QString& recipient,
    std::function<void(Outcome)> done);

} // namespace vellmore::ProblemReport
