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

void composeEmail(const Email& email, std::function<void(bool attached)> done)
{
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
            const bool composed = answer.outcome == PortalAnswer::Outcome::granted;
            if (!composed)
                openUrl(mailtoUrl(email));
            if (done)
                done(hasAttachment && composed);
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
