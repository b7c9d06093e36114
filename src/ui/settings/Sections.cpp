// The settings sections that are a few controls over the settings record. Main thread only.
#include "ui/settings/Sections.h"

#include "capture/CameraCapture.h"
#include "engine/StudioEngine.h"
#include "model/SettingsStore.h"
#include "ui/kit/Kit.h"

#include <QLocale>

namespace vellmore::ui {
namespace {

constexpr int fieldWidth = 320;
constexpr int widestPicker = 400;
constexpr double earliestOffsetMs = -300;
constexpr double latestOffsetMs = 400;
constexpr double offsetStepMs = 10;

Choices<QString> cameraChoices(const AppSettings& settings, const std::vector<CameraInfo>& cameras)
{
    Choices<QString> choices;
    for (const CameraInfo& camera : cameras) {
        if (camera.id != settings.camera2ID && camera.id != settings.camera3ID)
            choices.push_back({camera.id, camera.name});
    }
    choices.push_back({CameraCapture::anyCaptureCard, L("Carte de capture (automatique)")});
    const QString chosen = settings.cameraID.value_or(CameraCapture::anyCaptureCard);
    if (chosen != CameraCapture::anyCaptureCard && std::ranges::find(cameras, chosen, &CameraInfo::id) == cameras.end())
        choices.push_back({chosen, L("Caméra débranchée")});
    return choices;
}

View soundOffset(StudioEngine& engine)
{
    const Binding<double> offset = setting(engine, &AppSettings::audioOffsetMs);
    const auto reading = [=] { return QString::number(int(offset())) + " ms"; };
    return Column(6,
        {
            Row(8, {Text("Décalage du son"), Spacer(), Text(reading).steadyDigits().color(Theme::muted)}),
            Slider(offset, earliestOffsetMs, latestOffsetMs, offsetStepMs).name("Décalage du son"),
        });
}

QString spelledOut(const QDateTime& date)
{
    const QLocale locale;
    return locale.toString(date.date(), QLocale::LongFormat) + " · " + locale.toString(date.time(), QLocale::ShortFormat);
}

Views historyRows(StudioEngine& engine)
{
    Choices<QString> days;
    for (const SettingsStore::HistoryEntry& copy : SettingsStore::history())
        days.push_back({copy.path, spelledOut(copy.date)});
    if (days.empty())
        return {Text("La première sauvegarde se fait au prochain lancement de l'app.").color(Theme::muted)};

    const State<QString> choice(days.front().value);
    const auto ask = [=, &engine] {
        confirm("Revenir aux réglages de cette sauvegarde ?",
            "Tes réglages actuels seront remplacés (la copie d'aujourd'hui reste dans l'historique).",
            {"Restaurer", [=, &engine] { engine.restoreSettings(choice()); }, AlertButton::Role::destructive});
    };
    return {FormRow("Sauvegarde du", Picker<QString>(choice, days)), Button("Revenir à ces réglages…", ask)};
}

} // namespace

View VideoSection(StudioEngine& engine, const std::vector<CameraInfo>& cameras)
{
    const QString firstCamera = cameras.empty() ? QString() : cameras.front().id;
    const Binding<QString> camera([=, &engine] { return engine.settings().cameraID.value_or(firstCamera); },
        [&engine](const QString& id) { setting(engine, &AppSettings::cameraID).set(id); });
    const auto choices = [=, &engine] { return cameraChoices(engine.settings(), cameras); };
    const Choices<int> rates{{30, L("30 i/s")}, {60, L("60 i/s")}};
    return Section("Image",
        {
            FormRow("Caméra", Picker(camera, choices).maxWidth(widestPicker)),
            FormRow("Images par seconde", Picker(setting(engine, &AppSettings::fps), rates)).enabled([&engine] {
                return !engine.isLive() && !engine.isRecording();
            }),
        });
}

View AudioSection(StudioEngine& engine, const std::vector<AudioDeviceInfo>& devices)
{
    const auto sources = [&engine, devices, direct = L(AudioCapture::dawName() + " (capture directe)")] {
        Choices<QString> choices{{logicAudioSource, direct}};
        for (const auto& list : {devices, engine.soundAppSources()}) {
            for (const AudioDeviceInfo& source : list)
                choices.push_back({source.id, source.name});
        }
        return choices;
    };
    return Section("Son",
        {
            FormRow("Source du son", Picker(setting(engine, &AppSettings::audioSource), sources).maxWidth(widestPicker)),
            soundOffset(engine),
        },
        Text("La capture directe envoie exactement la sortie de ton logiciel de musique (Logic, Pro Tools, Cubase, FL Studio, "
             "Ableton…) : ta voix avec tous les effets de la piste quand le monitoring est actif, plus l'instru. Garde un petit "
             "buffer (32 à 128) et coupe le monitoring direct de ta carte son pour ne pas t'entendre en double. Si tes lèvres et "
             "ta voix ne sont pas synchro, ajuste le décalage : une valeur positive retarde le son."));
}

View ChatSection(StudioEngine& engine)
{
    const auto row = [&engine](const char* title, const char* hint, QString AppSettings::*member, auto field) {
        return FormRow(title, field(hint, setting(engine, member)).width(fieldWidth));
    };
    return Section("Chat",
        {
            row("Chaîne Twitch", "ton pseudo Twitch", &AppSettings::twitchChannel, TextField),
            row("Chaîne Kick", "ton pseudo Kick", &AppSettings::kickChannel, TextField),
            row("ID du chatroom Kick (si besoin)", "optionnel", &AppSettings::kickChatroomID, TextField),
            row("Clé API YouTube", "Google Cloud → YouTube Data API v3", &AppSettings::youtubeAPIKey, SecureField),
            row("ID de chaîne YouTube", "UC…", &AppSettings::youtubeChannelID, TextField),
            row("ID de la vidéo live YouTube", "optionnel, sinon trouvé tout seul", &AppSettings::youtubeVideoID, TextField),
        },
        Text("Twitch et Kick se lisent sans compte. YouTube a besoin d'une clé API gratuite et ne se connecte que pendant le "
             "live. TikTok n'a pas d'accès officiel à son chat live, il n'est donc pas inclus pour l'instant."));
}

View FloatingRemoteSection(StudioEngine& engine)
{
    return Section({},
        {
            FormToggle("Télécommande flottante : Live et Enregistrer par-dessus toutes tes apps",
                setting(engine, &AppSettings::floatingRemote)),
            Caption("Une petite barre toujours visible (Premiere, BandLab, un jeu…) : maintiens Live 1 seconde pour lancer ou "
                    "arrêter le live, clique Enregistrer. Elle n'apparaît jamais dans le live. Déplace-la par sa poignée ☰."),
        });
}

View SettingsHistorySection(StudioEngine& engine)
{
    return Section("Sauvegardes automatiques", historyRows(engine),
        Text("Une copie de tes réglages (scènes, onglets, son, caméras, sous-titres…) est gardée chaque jour pendant 3 "
             "semaines. Tes clés de stream et tes comptes ne sont pas touchés."));
}

View ScenePackSection(StudioEngine& engine)
{
    return Section("Pack de scènes",
        {
            Row(8,
                {
                    Button("Exporter mes scènes…", [&engine] { engine.exportScenePack(); }),
                    Button("Importer des scènes…", [&engine] { engine.importScenePack(); }),
                }),
        },
        Text("Un fichier .vellmore avec tes scènes, onglets, images, LUTs, sous-titres et bandeaux : pour changer de Mac ou "
             "partager ton style. Tes clés de stream, tes comptes et tes chemins de musique ne sont jamais dedans ; à l'import, "
             "ce Mac garde ses caméras, ses entrées son et ses destinations."));
}

} // namespace vellmore::ui
