#include "ui/help/ProblemReport.h"

#include "accounts/Keychain.h"
#include "base/AppInfo.h"
#include "base/AppPaths.h"
#include "base/Log.h"
#include "base/MainThread.h"
#include "base/SerialQueue.h"
#include "base/Text.h"
#include "engine/StudioEngine.h"
#include "platform/archive/Zip.h"
#include "platform/desktop/SystemStatus.h"
#include "platform/desktop/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace vellmore::ProblemReport {
namespace {

const QString summaryName = QStringLiteral("à lire.txt");
const QString captionsLog = QStringLiteral("captions-debug.log");
constexpr qint64 largestFile = 16 << 20;
constexpr int shortestSecret = 6;

SerialQueue& queue()
{
    // Never destroyed: a report may still be written while the process ends.
    static auto* instance = new SerialQueue("korvi.report");
    return *instance;
}

QString versionOrUnknown()
{
    const QString version = AppInfo::version();
    return version.isEmpty() ? QStringLiteral("?") : version;
}

QStringList secretsOf(const StudioEngine& engine)
{
    QStringList secrets{engine.settings().remoteToken};
    for (const Platform platform : allCases<Platform>())
        secrets << Keychain::streamKey(platform);
    for (const char* account : {"twitch", "kick", "youtube"}) {
        for (const char* part : {".access", ".refresh", ".clientSecret"})
            secrets << Keychain::secret(QString(account) + part).value_or(QString());
    }
    secrets.removeIf([](const QString& secret) { return secret.trimmed().size() < shortestSecret; });
    return secrets;
}

// The summary, and below it the files that could not be read.
QString withUnread(const QString& summary, const QStringList& unread)
{
    return unread.isEmpty() ? summary : summary + "\n\nFichiers illisibles, absents de l'archive : " + unread.join(", ");
}

struct ArchiveOutcome {
    QString path; // empty when none was made
    bool isFailed = false;
};

} // namespace

QString supportAddress()
{
    return AppInfo::value("supportAddress").trimmed();
}

bool isPlausibleAddress(const QString& address)
{
    static const QRegularExpression pattern(R"(^[^\s@<>,;:"\-][^\s@<>,;:"]*@[^\s@<>,;:"]+\.[^\s@<>,;:".]+$)");
    return pattern.match(address).hasMatch();
}

QString title(const QDateTime& now)
{
    return L("Rapport Vellmore Live") + ' ' + now.toString("yyyy-MM-dd HH'h'mm");
}

QString crashFolder()
{
    return AppPaths::supportFolder("Rapports de plantage");
}

QString crashPrefix()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

std::optional<Crash> newestCrash(const QString& folder)
{
    std::optional<Crash> newest;
    const QString prefix = crashPrefix();
    for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files)) {
        if (prefix.isEmpty() || !file.fileName().startsWith(prefix) || !file.fileName().endsWith(crashExtension))
            continue;
        const QDateTime modified = file.lastModified();
        if (modified.isValid() && (!newest || modified > newest->modified))
            newest = Crash{file.absoluteFilePath(), modified};
    }
    return newest;
}

Facts factsOf(const StudioEngine& engine)
{
    return {
        .version = versionOrUnknown(),
        .system = desktop::systemVersion(),
        .memoryBytes = quint64(desktop::physicalMemoryBytes()),
        .processors = desktop::activeProcessorCount(),
        .isLive = engine.isLive(),
        .isRecording = engine.isRecording(),
        .fps = engine.settings().fps,
    };
}

QString summary(const Facts& facts, const QString& description)
{
    const auto yesNo = [](bool value) { return value ? "oui" : "non"; };
    return QStringList{
        "Vellmore Live " + facts.version,
        facts.system,
        QString("Mémoire : %1 Go · processeurs : %2").arg(facts.memoryBytes >> 30).arg(facts.processors),
        QString("Live : %1 · Enregistrement : %2").arg(yesNo(facts.isLive), yesNo(facts.isRecording)),
        QString("Images/s : %1").arg(facts.fps),
        QString(),
        "Décris ici ce qui s'est passé :",
        description,
    }
        .join('\n');
}

QString subject(const Facts& facts)
{
    return "Problème Vellmore Live " + facts.version;
}

QString body(const Facts& facts, const QString& description)
{
    return trimSpacesAndNewlines(description) + "\n\n—\nVellmore Live " + facts.version + " · " + facts.system;
}

QStringList logsToCollect(const QString& supportFolder)
{
    QStringList names;
    for (const QFileInfo& file : QDir(supportFolder).entryInfoList(QDir::Files, QDir::Name)) {
        if (file.suffix() == "log" && file.fileName() != captionsLog)
            names << file.fileName();
    }
    return names;
}

QByteArray masked(QByteArray text, const QStringList& secrets)
{
    for (const QString& secret : secrets)
        text.replace(secret.toUtf8(), "[masqué]");
    return text;
}

Failure assemble(const Assembly& assembly)
{
    const QString top = assembly.title + '/';
    std::vector<ZipItem> items;
    QStringList unread;
    // A file that cannot be read is left out, and the summary names it.
    const auto add = [&](const QString& path, const QString& name) {
        if (const auto content = readFile(path, largestFile))
            items.push_back({.name = top + name, .bytes = masked(*content, assembly.secrets)});
        else
            unread << name;
    };
    for (const QString& name : logsToCollect(assembly.supportFolder))
        add(assembly.supportFolder + '/' + name, name);
    if (const auto crash = newestCrash(assembly.crashFolder))
        add(crash->path, QFileInfo(crash->path).fileName());
    items.push_back({.name = top + summaryName, .bytes = withUnread(assembly.summary, unread).toUtf8()});

    const QTemporaryDir work; // readable by the user alone
    if (!work.isValid())
        return work.errorString();
    const QString draft = work.filePath("report.zip");
    if (const Failure failure = writeZip(draft, items))
        return failure;

    // What is put on the desktop is what was read back, entry for entry.
    const auto reader = ZipReader::open(draft);
    const bool isWhole = reader && reader->entries().size() == items.size()
        && std::ranges::all_of(items, [&, index = std::size_t(0)](const ZipItem& item) mutable {
               const auto read = reader->read(index++, largestFile);
               return read && *read == item.bytes;
           });
    const auto bytes = readFile(draft, largestFile * 8);
    if (!isWhole || !bytes)
        return QStringLiteral("the archive read back differs from what was written");
    QDir().mkpath(QFileInfo(assembly.destination).path());
    return writeFileAtomically(assembly.destination, *bytes, FileAccess::ownerOnly);
}

void send(StudioEngine& engine, const QString& description, bool attachLogs, const QString& recipient,
    std::function<void(Outcome)> done)
{
    const Facts facts = factsOf(engine);
    desktop::Email email{recipient, subject(facts), body(facts, description), {}};
    const auto compose = [email, done, toMaker = !supportAddress().isEmpty()](const ArchiveOutcome& archive) {
        desktop::Email withArchive = email;
        withArchive.attachment = archive.path;
        desktop::composeEmail(withArchive, [archive, done, toMaker](desktop::EmailOutcome mail) {
            const auto finish = [&](const QString& message, bool isSuccess) {
                done({.message = message, .isSuccess = isSuccess, .archiveFailed = archive.isFailed});
            };
            if (!archive.path.isEmpty() && !mail.attached)
                desktop::revealFile(archive.path);
            if (!mail.opened && archive.path.isEmpty())
                return finish(toMaker ? L("Aucun logiciel d'e-mail n'a pu s'ouvrir. Écris-nous à l'adresse ci-dessous.")
                                      : L("Aucun logiciel d'e-mail n'a pu s'ouvrir. Écris à l'adresse que tu as donnée."),
                    false);
            if (!mail.opened)
                return finish(toMaker ? L("Aucun logiciel d'e-mail n'a pu s'ouvrir. Écris-nous à l'adresse ci-dessous, en "
                                          "joignant le fichier « Rapport Vellmore Live » qui est sur ton Bureau.")
                                      : L("Aucun logiciel d'e-mail n'a pu s'ouvrir. Écris à l'adresse que tu as donnée, en "
                                          "joignant le fichier « Rapport Vellmore Live » qui est sur ton Bureau."),
                    false);
            if (mail.attached)
                return finish(L("L'e-mail est prêt dans Mail, avec les infos techniques jointes : vérifie et envoie."), true);
            if (archive.path.isEmpty())
                return finish(L("L'e-mail est prêt : vérifie et envoie."), true);
            finish(L("L'e-mail est prêt. Joins-y le fichier « Rapport Vellmore Live » qui vient de s'ouvrir dans le Finder (il "
                     "est aussi sur ton Bureau), puis envoie."),
                true);
        });
    };
    if (!attachLogs)
        return compose(ArchiveOutcome{});

    const QString name = title(engine.scheduler.date());
    const Assembly assembly{
        .title = name,
        .supportFolder = AppPaths::support(),
        .crashFolder = crashFolder(),
        .destination = AppPaths::desktop() + '/' + name + ".zip",
        .summary = summary(facts, email.body),
        .secrets = secretsOf(engine),
    };
    queue().post([assembly, compose] {
        flushLogs(); // so that the logs hold what led here
        const Failure failure = assemble(assembly);
        if (failure)
            appendLog("report-debug.log", "archive not made: " + *failure);
        postToMain([=] { compose(ArchiveOutcome{failure ? QString() : assembly.destination, failure.has_value()}); });
    });
}

} // namespace vellmore::ProblemReport
