#include "platform/desktop/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vellmore::desktop {
namespace {

// Not in the folder itself, whose path may be longer than a socket's address can be.
QString socketPath(const QString& folder)
{
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/vellmore-live-"
        + QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(8);
}

} // namespace

SingleInstance::SingleInstance(const QString& folder)
    : m_lockFile(open(QFile::encodeName(folder + "/instance.lock").constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
{
    // A folder that cannot be locked at all is no reason to refuse to start.
    if (flock(m_lockFile, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        QLocalSocket first;
        first.connectToServer(socketPath(folder));
        first.waitForConnected(2000);
        return;
    }
    m_server = std::make_unique<QLocalServer>();
    QLocalServer::removeServer(socketPath(folder));
    m_server->listen(socketPath(folder));
    QObject::connect(m_server.get(), &QLocalServer::newConnection, [this] {
        while (const QLocalSocket* connection = m_server->nextPendingConnection())
            delete connection;
        if (onLaunchedAgain)
            onLaunchedAgain();
    });
}

SingleInstance::~SingleInstance()
{
    m_server.reset();
    close(m_lockFile);
}

} // namespace vellmore::desktop
