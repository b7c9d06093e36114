#include "remote/UpdateChecker.h"

#include "base/AppInfo.h"
#include "base/AppPaths.h"
#include "base/Text.h"
#include "base/UserDefaults.h"
#include "platform/desktop/Workspace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryFile>

namespace vellmore {
namespace {

/// Late enough for a live resumed after a crash to be back on air, and so to put the check off.
constexpr double firstLookSeconds = 60;
constexpr double lookIntervalSeconds = 3600;
constexpr qint64 checkIntervalSeconds = 24 * 3600;
constexpr qint64 largestFeed = 64 * 1024;

const QString lastCheckKey = "updateLastCheck";

/// A package on its way in. It gets a name that an installer would open only once it is known to be the signed one.
class Package {
public:
    explicit Package(Release release)
        : m_release(std::move(release))
        , m_folder(AppPaths::supportFolder("Updates"))
        , m_file(m_folder.filePath("XXXXXX.part"))
    {
        for (const QString& earlier : m_folder.entryList(QDir::Files))
            m_folder.remove(earlier);
        m_file.open();
    }

    bool append(const QByteArray& piece)
    {
        m_hash.addData(piece);
        return m_file.write(piece) == piece.size();
    }

    QString path() const { return m_folder.filePath("vellmore-live-" + m_release.version + ".deb"); }

    Failure finish(const net::HttpResponse& response)
    {
        if (!response.ok() || !m_file.flush())
            return L("Le téléchargement de la mise à jour a échoué. Réessaie plus tard.");
        if (m_hash.result().toHex() != m_release.sha256)
            return L("La mise à jour téléchargée ne correspond pas à sa signature : elle a été supprimée.");
        if (!m_file.rename(path()))
            return L("Impossible d'enregistrer la mise à jour : %@", m_file.errorString());
        m_file.setAutoRemove(false);
        return std::nullopt;
    }

private:
    Release m_release;
    QDir m_folder;
    QTemporaryFile m_file;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
};

} // namespace

UpdateChecker::UpdateChecker(Studio studio, Scheduler& scheduler)
    : m_studio(std::move(studio))
    , m_scheduler(scheduler)
{
}

bool UpdateChecker::isAvailable()
{
    return !AppInfo::value("updateFeed").isEmpty() && !AppInfo::value("updatePublicKey").isEmpty();
}

void UpdateChecker::start()
{
    if (!isAvailable() || m_laterLooks.isActive())
        return;
    m_firstLook = m_scheduler.after(firstLookSeconds, [this] { checkIfDue(); });
    m_laterLooks = m_scheduler.every(lookIntervalSeconds, [this] { checkIfDue(); });
}

void UpdateChecker::checkNow()
{
    if (m_laterLooks.isActive())
        check(Check::onDemand);
}

Failure UpdateChecker::mayPerform(Check check) const
{
    if (check == Check::background && m_studio.isLive())
        return L("Mise à jour reportée : tu es en live.");
    return std::nullopt;
}

void UpdateChecker::checkIfDue()
{
    const qint64 sinceLast = m_scheduler.date().toSecsSinceEpoch() - UserDefaults::value(lastCheckKey).toLongLong();
    if (std::abs(sinceLast) >= checkIntervalSeconds && !m_isChecking && !m_isDownloading && !mayPerform(Check::background))
        check(Check::background);
}

void UpdateChecker::check(Check check)
{
    const QString chosen = m_studio.feedURL();
    m_isChecking = true;
    m_feedCall = net::HttpCall({.url = QUrl(chosen.isEmpty() ? AppInfo::value("updateFeed") : chosen), .maxBytes = largestFeed},
        [this, check](const net::HttpResponse& response) { feedArrived(check, response); });
}

void UpdateChecker::feedArrived(Check check, const net::HttpResponse& response)
{
    m_isChecking = false;
    const auto tellIfAsked = [&](const QString& message) {
        if (check == Check::onDemand)
            m_studio.tell(message);
    };
    if (mayPerform(check)) // The live began while the feed was on its way.
        return;
    if (!response.ok())
        return tellIfAsked(
            L("Impossible de rechercher les mises à jour : %@", response.failure.value_or(L("erreur %d", response.status))));

    UserDefaults::setValue(lastCheckKey, m_scheduler.date().toSecsSinceEpoch());
    const auto release = readSignedRelease(response.body, AppInfo::value("updatePublicKey"));
    if (!release)
        return tellIfAsked(L("La mise à jour annoncée n'a pas de signature valide : elle est ignorée."));
    if (!isNewerVersion(release->version, AppInfo::version()))
        return tellIfAsked(L("Vellmore Live %@ est à jour.", AppInfo::version()));
    m_studio.offer(L("Vellmore Live %@ est disponible (tu as la version %@).", release->version, AppInfo::version()), check,
        m_lifetime.guard([this, release] { download(*release); }));
}

void UpdateChecker::download(const Release& release)
{
    m_studio.onStatus(L("Téléchargement de Vellmore Live %@…", release.version));
    if (std::exchange(m_isDownloading, true))
        return;
    const auto package = std::make_shared<Package>(release);
    const auto finished = [this, package](const net::HttpResponse& response) {
        m_isDownloading = false;
        if (const Failure failure = package->finish(response))
            m_studio.tell(*failure);
        else if (desktop::openFile(package->path()))
            m_studio.onStatus(L("Mise à jour prête : installe-la, puis relance Vellmore Live."));
        else
            m_studio.tell(L("Mise à jour prête : installe le fichier %@, puis relance Vellmore Live.", package->path()));
    };
    m_packageCall = net::HttpCall({.url = release.url,
                                      .maxBytes = release.size,
                                      .onData = [package](const QByteArray& piece) { return package->append(piece); }},
        finished);
}

} // namespace vellmore
