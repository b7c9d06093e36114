#include "platform/desktop/Workspace.h"

#include "platform/desktop/BusCall.h"
#include "platform/desktop/Portal.h"

#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace vellmore::desktop {
namespace {

bool launch(const QString& program, const QStringList& arguments)
{
    const QString path = QStandardPaths::findExecutable(program);
    return !path.isEmpty() && QProcess::startDetached(path, arguments);
}

QUrl fileUrl(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

struct SettingsCommand {
    QString desktop; ///< As XDG_CURRENT_DESKTOP names it; empty for a program of no desktop.
    QString program;
    QStringList arguments;
};

std::vector<SettingsCommand> settingsCommands(SettingsPane pane)
{
    switch (pane) {
    case SettingsPane::sharing: return {{"GNOME", "gnome-control-center", {"sharing"}}, {"KDE", "krfb", {}}};
    case SettingsPane::privacy:
        return {{"GNOME", "gnome-control-center", {"applications"}}, {"KDE", "systemsettings", {"kcm_flatpak"}}};
    case SettingsPane::sound:
        return {
            {"GNOME", "gnome-control-center", {"sound"}}, {"KDE", "systemsettings", {"kcm_pulseaudio"}}, {"", "pavucontrol", {}}};
    case SettingsPane::accessibility:
        return {{"GNOME", "gnome-control-center", {"universal-access"}}, {"KDE", "systemsettings", {"kcm_access"}},
            {"XFCE", "xfce4-accessibility-settings", {}}};
    }
    return {};
}

} // namespace

bool openUrl(const QUrl& url)
{
    // With a scheme in front, the argument can never be taken for an option.
    return url.isValid() && !url.isRelative() && launch("xdg-open", {url.toString(QUrl::FullyEncoded)});
}

bool openFile(const QString& path)
{
    return launch("xdg-open", {QFileInfo(path).absoluteFilePath()});
}

void revealFile(const QString& path)
{
    auto call = QDBusMessage::createMethodCall(
        "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", "ShowItems");
    call << QStringList{fileUrl(path).toString(QUrl::FullyEncoded)} << QString();
    callBus(QDBusConnection::sessionBus(), call, [path](const QDBusMessage& reply) {
        if (!succeeded(reply))
            openFile(QFileInfo(path).absolutePath());
    });
}

QUrl mailtoUrl(const Email& email)
{
    return QUrl::fromEncoded("mailto:" + QUrl::toPercentEncoding(email.recipient, "@+")
        + "?subject=" + QUrl::toPercentEncoding(email.subject) + "&body=" + QUrl::toPercentEncoding(email.body));
}

namespace {

/// Runs a helper of the desktop to its end, and tells whether it succeeded. Its output is of no use here.
void runHelper(const QString& program, const QStringList& arguments, std::function<void(bool)> done)
{
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return done(false);
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, done](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        done(status == QProcess::NormalExit && code == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        done(false);
    });
    process->start(path, arguments);
}

/// Every value follows its option, so that none can be taken for one.
QStringList xdgEmailArguments(const Email& email)
{
    QStringList arguments{"--utf8", "--subject", email.subject, "--body", email.body};
    if (!email.attachment.isEmpty())
        arguments << "--attach" << QFileInfo(email.attachment).absoluteFilePath();
    if (!email.recipient.isEmpty())
        arguments << "--to" << email.recipient;
    return arguments;
}

void composeWithoutPortal(const Email& email, const std::function<void(EmailOutcome)>& done)
{
    runHelper("xdg-email", xdgEmailArguments(email), [email, done](bool opened) {
        // It hands the attachment on in a link that most mail programs read, but some ignore.
        if (opened)
            return done({.opened = true});
        runHelper("xdg-open", {mailtoUrl(email).toString(QUrl::FullyEncoded)}, [done](bool linked) { done({.opened = linked}); });
    });
}

} // namespace

void composeEmail(const Email& email, std::function<void(EmailOutcome)> done)
{
    if (!done)
        done = [](EmailOutcome) {};
    QVariantMap options{{"subject", email.subject}, {"body", email.body}};
    if (!email.recipient.isEmpty())
        options["address"] = email.recipient;

    QFile attachment(email.attachment);
    const bool hasAttachment = !email.attachment.isEmpty() && attachment.open(QIODevice::ReadOnly);
    if (hasAttachment) {
        qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
        options["attachment_fds"] = QVariant::fromValue(QList{QDBusUnixFileDescriptor(attachment.handle())});
    }

    // The request lives until it is answered, through its own handler.
    const auto request = std::make_shared<std::optional<PortalRequest>>();
    request->emplace("Email", "ComposeEmail", QVariantList{QString()}, options,
        [request, email, hasAttachment, done = std::move(done)](const PortalAnswer& answer) {
            if (answer.outcome == PortalAnswer::Outcome::granted)
                done({.opened = true, .attached = hasAttachment});
            else
                composeWithoutPortal(email, done);
        });
}

bool openSystemSettings(SettingsPane pane)
{
    auto commands = settingsCommands(pane);
    const QStringList running = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts);
    std::ranges::stable_partition(commands, [&](const auto& command) { return running.contains(command.desktop); });
    return std::ranges::any_of(commands, [](const auto& command) { return launch(command.program, command.arguments); });
}

} // namespace vellmore::desktop
