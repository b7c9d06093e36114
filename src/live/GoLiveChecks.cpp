#include "live/GoLiveChecks.h"

#include "base/Text.h"

#include <cmath>

namespace vellmore {
namespace {

constexpr double quietestLUFS = -26;
constexpr double loudestLUFS = -9;
constexpr float silenceDecibels = -89;

/// The music software's name may be the lower-case phrase "ton logiciel de musique"; a sentence that opens with it is not.
QString sentence(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

void addSoundWarnings(const StudioCondition& studio, QStringList& warnings)
{
    if (studio.averageLUFS && *studio.averageLUFS < quietestLUFS) {
        warnings << L("Ton son est très bas (%d LUFS, idéal -16) : tes viewers vont à peine t'entendre. Clique « Niveau auto » "
                      "dans le panneau Son.",
            std::lround(*studio.averageLUFS));
    } else if (studio.averageLUFS && *studio.averageLUFS > loudestLUFS) {
        warnings << L(
            "Ton son est très fort (%d LUFS) : baisse un peu, ou clique « Niveau auto ».", std::lround(*studio.averageLUFS));
    }
    if (studio.audioProblem)
        warnings << L("Le son n'est pas branché : %@", *studio.audioProblem);
    if (studio.audioMuted)
        warnings << L("Le son est coupé.");
    else if (std::max(studio.levels.first, studio.levels.second) <= silenceDecibels)
        warnings << L(
            "Aucun son détecté pour l'instant. Lance la lecture ou active le monitoring dans %@ pour vérifier.", studio.dawName);
}

void addPictureWarnings(const StudioCondition& studio, QStringList& warnings)
{
    if (studio.cameraHidden)
        warnings << L("La caméra est masquée.");
    if (studio.cameraFailed)
        warnings << L("Caméra indisponible.");
    for (const auto& [source, status] : studio.screenStatuses) {
        if (!studio.screensOnAir.contains(source))
            continue;
        // A window's title is the program's own spelling, to be kept as it is.
        const QString warning = L("%@ n'est pas capturé : %@", source.label(), status);
        warnings << (source.kind == ScreenSource::Kind::logic ? sentence(warning) : warning);
    }
}

} // namespace

bool hasKeyAndServer(const DestinationConfig& destination, const std::set<Platform>& platformsWithKey)
{
    return platformsWithKey.contains(destination.platform) && !trimSpaces(destination.server).isEmpty();
}

std::optional<QString> findConfigurationProblem(
    const std::vector<DestinationConfig>& destinations, const std::set<Platform>& platformsWithKey)
{
    if (std::ranges::none_of(destinations, &DestinationConfig::enabled))
        return L("Active au moins une plateforme en bas de la fenêtre.");
    QStringList incomplete;
    for (const DestinationConfig& destination : destinations) {
        if (destination.enabled && !hasKeyAndServer(destination, platformsWithKey))
            incomplete << platformName(destination.platform);
    }
    if (incomplete.isEmpty())
        return std::nullopt;
    return L("Il manque le serveur ou la clé de stream pour : %@. Renseigne-les dans Réglages.", incomplete.join(", "));
}

QStringList findGoLiveWarnings(const StudioCondition& studio)
{
    QStringList warnings;
    addSoundWarnings(studio, warnings);
    addPictureWarnings(studio, warnings);
    if (studio.logicMuted)
        warnings << sentence(L("%@ est coupé.", studio.dawName));
    if (studio.micMuted)
        warnings << L("Le micro est coupé.");
    return warnings;
}

std::optional<StreamNotice> noticeFor(
    Platform platform, const std::optional<StreamSession::State>& previous, const StreamSession::State& state)
{
    using enum StreamSession::State::Kind;
    const QString name = platformName(platform);
    if (state.kind == failed)
        return StreamNotice{.text = name + " : " + state.text, .sound = true};
    if (state.kind == reconnecting && previous && previous->kind == live)
        return StreamNotice{.text = L("%@ a décroché, reconnexion en cours…", name), .sound = true, .isLoss = true};
    if (state.kind == live && previous && previous->kind != connecting)
        return StreamNotice{.text = L("%@ est de retour en direct.", name)};
    return std::nullopt;
}

QString keyFingerprint(const QString& key)
{
    quint64 hash = 0xcbf29ce484222325;
    for (const char byte : key.toUtf8())
        hash = (hash ^ quint8(byte)) * 0x100000001b3;
    return QString::number(hash, 16);
}

} // namespace vellmore
