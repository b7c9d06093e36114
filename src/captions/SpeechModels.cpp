#include "captions/SpeechModels.h"

#include "base/AppInfo.h"
#include "base/AppPaths.h"
#include "base/Text.h"
#include "platform/archive/Zip.h"
#include "platform/language/Speech.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace vellmore {
namespace {

constexpr qint64 largestArchive = 300 << 20;
constexpr quint64 largestModel = 1 << 30;
constexpr double usualArchiveSize = 42e6; // for the progress, when the server announces none

const QString stagingPrefix = QStringLiteral(".download-");
const QStringList publishedModels{"vosk-model-small-fr-0.22", "vosk-model-small-en-us-0.15", "vosk-model-small-es-0.42",
    "vosk-model-small-de-0.15", "vosk-model-small-it-0.22", "vosk-model-small-pt-0.3", "vosk-model-small-nl-0.22"};

// Names are the publisher's, or simply "fr" or "fr-BE".
std::optional<QString> bestModel(const QStringList& names, const QString& language)
{
    static const QRegularExpression publisherPrefix("^vosk-model-(small-)?");
    const auto tag = [](const QString& name) -> QString {
        return name.toLower().replace(u'_', u'-').remove(publisherPrefix) + u'-';
    };
    for (const QString& wanted : {tag(language), tag(language.left(2))}) {
        for (const QString& name : names) {
            if (tag(name).startsWith(wanted))
                return name;
        }
    }
    return std::nullopt;
}

// Beside the models, so that the last step is a rename. Whatever is left in it goes with it.
struct Staging {
    QTemporaryDir folder{SpeechModels::folder() + '/' + stagingPrefix + "XXXXXX"};
    QFile archive{folder.filePath("model.zip")};
};

void removeAbandonedDownloads()
{
    const QDir models(SpeechModels::folder());
    for (const QString& name : models.entryList({stagingPrefix + '*'}, QDir::Dirs | QDir::Hidden))
        QDir(models.filePath(name)).removeRecursively();
}

Failure install(const QString& name, Staging& staging)
{
    const QString damaged = L("le fichier reçu est incomplet ou abîmé");
    if (!staging.archive.flush())
        return staging.archive.errorString();
    const std::optional<ZipReader> zip = ZipReader::open(staging.archive.fileName());
    if (!zip)
        return damaged;
    const QString unpacked = staging.folder.filePath("unpacked");
    if (const std::optional<ZipReader::Error> error = zip->extractAll(unpacked, largestModel))
        return error->damaged ? damaged : error->description;

    const QString model = unpacked + '/' + name;
    if (!SpeechModel::load(model))
        return damaged;
    const QString destination = SpeechModels::folder() + '/' + name;
    if (SpeechModel::isModelFolder(destination))
        return std::nullopt; // put there by hand meanwhile
    QDir(destination).removeRecursively();
    return QDir().rename(model, destination) ? Failure() : L("impossible d'enregistrer les données reçues");
}

} // namespace

QString SpeechModels::folder()
{
    return AppPaths::supportFolder("SpeechModels");
}

std::optional<QString> SpeechModels::installed(const QString& language)
{
    const QDir models(folder());
    QStringList names = models.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    names.removeIf([&](const QString& name) { return !SpeechModel::isModelFolder(models.filePath(name)); });
    const std::optional<QString> name = bestModel(names, language);
    return name ? std::optional(models.filePath(*name)) : std::nullopt;
}

std::optional<QString> SpeechModels::offered(const QString& language)
{
    return AppInfo::value("speechModels").isEmpty() ? std::nullopt : bestModel(publishedModels, language);
}

QUrl SpeechModels::address(const QString& name)
{
    return QUrl(AppInfo::value("speechModels") + name + ".zip");
}

QString SpeechModels::howToInstall(const QString& language)
{
    const QString place = folder() + '/' + language.left(2);
    if (offered(language))
        return L("Sous-titres : il faut le modèle de reconnaissance vocale de cette langue. Réactive les sous-titres pour le "
                 "télécharger, ou place un modèle Vosk dans le dossier « %@ ».",
            place);
    return L("Sous-titres : aucun modèle de reconnaissance vocale n'est proposé pour la langue « %@ ». Choisis-en une autre, ou "
             "place un modèle Vosk dans le dossier « %@ ».",
        language, place);
}

QString SpeechModels::whyUnusable(const QString& modelFolder)
{
    if (!SpeechModel::isSupported())
        return L("Sous-titres : la bibliothèque de reconnaissance vocale est absente, ou ne convient pas à ce processeur. "
                 "Réinstalle Vellmore Live.");
    return L("Sous-titres : le modèle de reconnaissance vocale est illisible. Remplace le dossier « %@ » par un modèle en bon "
             "état, et les sous-titres démarreront d'eux-mêmes ; ou supprime-le, puis réactive les sous-titres pour le "
             "télécharger.",
        modelFolder);
}

void SpeechModelDownload::start(const QString& name, std::function<void(double)> progress, std::function<void(Failure)> done)
{
    cancel();
    m_name = name;
    const auto finish = m_lifetime.onMain([this, done](const Failure& failure) {
        m_name.reset();
        done(failure);
    });

    removeAbandonedDownloads();
    const auto staging = std::make_shared<Staging>();
    if (!staging->folder.isValid() || !staging->archive.open(QIODevice::WriteOnly))
        return finish(Failure(L("impossible d'enregistrer les données reçues")));

    net::HttpRequest request{.url = SpeechModels::address(name), .maxBytes = largestArchive};
    request.onData = [staging](const QByteArray& piece) { return staging->archive.write(piece) == piece.size(); };
    request.onProgress = [progress](qint64 received, qint64 total) {
        progress(std::min(1.0, double(received) / (total > 0 ? double(total) : usualArchiveSize)));
    };
    m_call = net::HttpCall(std::move(request), [this, name, staging, finish](const net::HttpResponse& response) {
        if (response.ok())
            m_queue.post([=] { finish(install(name, *staging)); });
        else
            finish(Failure(response.failure.value_or(L("le serveur répond par l'erreur %@", response.status))));
    });
}

void SpeechModelDownload::cancel()
{
    m_lifetime.renew();
    m_call = {};
    m_name.reset();
}

} // namespace vellmore
