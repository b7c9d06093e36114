// The music player's panel, and below it the sound of the crowd. Main thread only.
#include "audio/AlbumPlayer.h"
#include "audio/AppNames.h"
#include "engine/Dialogs.h"
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"
#include "ui/side-panels/SoundControls.h"
#include "ui/side-panels/SoundPanels.h"

namespace vellmore::ui {

namespace {

constexpr double lowestMusicGain = -40;
constexpr double highestMusicGain = 6;
constexpr double deepestDucking = 24;
constexpr int tallestList = 170;
constexpr Color litFill = Theme::ok.opacity(0.22);

void chooseTracks(StudioEngine& engine)
{
    const Dialogs::FileRequest request{.message = L("Choisis tes morceaux"),
        .extensions = QString(AlbumPlayer::filePatterns).remove("*.").split(' '),
        .multiple = true,
        .suggestedName = {}};
    engine.dialogs->openFiles(request, [&engine](const QStringList& paths) {
        engine.updateSettings([&](AppSettings& settings) {
            for (const QString& path : paths)
                settings.albumTracks.push_back(AlbumPlayer::trackFor(path));
        });
    });
}

View header(StudioEngine& engine)
{
    View add = PlainButton(Label("plus", "Ajouter des morceaux"), [&engine] { chooseTracks(engine); });
    return Row(8, {Caption("Musique"), Spacer(), add.font(11)});
}

View trackRow(StudioEngine& engine, const Value<AlbumTrack>& track)
{
    const AlbumPlayer& album = engine.music();
    const auto index = [=, &album] {
        return int(std::ranges::find(album.tracks(), track().id, &AlbumTrack::id) - album.tracks().begin());
    };
    const auto isLoaded = [=, &album] { return album.current() == index(); };
    const auto title = [=] { return track().title; };
    const Action remove = [=, &engine] {
        engine.updateSettings([id = track().id](AppSettings& settings) {
            std::erase_if(settings.albumTracks, [&](const AlbumTrack& other) { return other.id == id; });
        });
    };
    View label = Row(6, {Symbol(either(isLoaded, "waveform", "music.note")), Text(title).lines(1), Spacer()});
    return Row(4,
        {
            PlainButton(label, [=, &engine] { engine.playMusic(index()); })
                .color(either(isLoaded, Theme::ok, Theme::text))
                .fillWidth()
                .height(24),
            IconButton(
                "xmark", [=] { return L("Retirer « %@ » de la liste", title()); }, remove)
                .color(Theme::muted)
                .size(18, 24),
        })
        .font(11)
        .padding(8, 0);
}

View trackList(StudioEngine& engine)
{
    View rows =
        ForEach([&engine] { return engine.music().tracks(); }, [](const AlbumTrack& track) { return track.id.toString(); },
            [&engine](const Value<AlbumTrack>& track) { return trackRow(engine, track); });
    return Column(0, {Scroll(rows).hugHeight().maxHeight(tallestList)}).padding(0, 3).fill(Theme::background, 8);
}

View transport(StudioEngine& engine)
{
    const AlbumPlayer& album = engine.music();
    const auto isLoaded = [&album] { return album.current().has_value(); };
    const Action playOrPause = [&engine] { engine.music().isPlaying() ? engine.pauseMusic() : engine.playMusic(); };
    const auto button = [](const char* symbol, const char* help, Action action) {
        return TileButton(symbol, false, litFill, action).help(help);
    };
    const Binding<bool> monitor = setting(engine, &AppSettings::albumMonitor);
    const Binding<bool> pinned = setting(engine, &AppSettings::floatingMusic);
    return Row(6,
        {
            button("backward.fill", "Morceau précédent", [&engine] { engine.skipMusic(-1); }).enabled(isLoaded),
            TileButton(either(album.isPlaying, "pause.fill", "play.fill"), album.isPlaying, litFill, playOrPause)
                .width(36)
                .help(either(album.isPlaying, "Mettre la musique en pause", "Lancer la musique")),
            button("forward.fill", "Morceau suivant", [&engine] { engine.skipMusic(1); }).enabled(isLoaded),
            Spacer(),
            SpeakerButton(setting(engine, &AppSettings::albumMuted), "Remettre la musique", "Couper la musique"),
            TileButton("headphones", monitor, litFill, [=] { monitor.toggle(); })
                .help(either(monitor, "Ne plus entendre la musique dans ton casque (le live l'entend toujours)",
                    "Entendre aussi la musique dans ton casque")),
            TileButton(either(pinned, "pin.fill", "pin"), pinned, litFill, [=] { pinned.toggle(); })
                .help(either(pinned, "Cacher le mini-lecteur flottant", "Afficher un mini-lecteur toujours visible")),
        });
}

View ducking(StudioEngine& engine)
{
    const Binding<bool> isOn = setting(engine, &AppSettings::albumDuck);
    // It is stored as a depth, and shown as the gain that it applies.
    const Binding<double> depth = setting(engine, &AppSettings::albumDuckDB);
    const Binding<double> gain([=] { return -depth(); }, [=](double wanted) { depth.set(-wanted); });
    return Group({
        Checkbox("Baisser la musique quand je parle", isOn).font(11),
        When(
            isOn, [=] { return GainRow(wholeSteps(gain), -deepestDucking, -1, "De combien la musique baisse quand tu parles"); }),
    });
}

View player(StudioEngine& engine)
{
    const AlbumPlayer& album = engine.music();
    const Binding<bool> muted = setting(engine, &AppSettings::albumMuted);
    return Column(8,
        {
            trackList(engine),
            When([&album] { return album.problem().has_value(); },
                [&album] { return Caption([&album] { return album.problem().value_or(""); }).color(Theme::warn); }),
            transport(engine),
            LevelBar(engine.albumLevel).tint(either(muted, Theme::faint, Theme::ok)),
            GainRow(wholeSteps(setting(engine, &AppSettings::albumGainDB)), lowestMusicGain, highestMusicGain,
                "Volume de la musique dans le live"),
            ducking(engine),
        });
}

/// The usual applications, then the chosen one and those that run.
Choices<QString> crowdChoices(const QString& chosen)
{
    QStringList ids = StudioEngine::crowdApps + QStringList(chosen);
    for (const AppNames::App& app : AppNames::running())
        ids << app.id;
    ids.removeDuplicates();
    return choicesOf(ids, AppNames::name);
}

View crowdButtons(StudioEngine& engine)
{
    const Binding<QString> app = setting(engine, &AppSettings::crowdApp);
    return Group({
        SpeakerButton(
            setting(engine, &AppSettings::crowdMuted), "Remettre le public dans le live", "Couper le public dans le live"),
        Spacer(),
        TextMenu("Changer",
            [=](Menu& menu) {
                menu.section("Appli du public");
                menu.picker(app, crowdChoices(app()));
            })
            .help("Choisir l'appli dont le son sert de public"),
    });
}

View crowdDetails(StudioEngine& engine)
{
    return Group({
        LevelBar(engine.crowdLevel).tint(either(setting(engine, &AppSettings::crowdMuted), Theme::faint, Theme::ok)),
        GainRow(wholeSteps(setting(engine, &AppSettings::crowdGainDB)), lowestVoiceGain, highestVoiceGain,
            "Volume du public dans le live"),
        Caption([&engine] { return engine.crowdStatus().isEmpty() ? engine.crowdAppName() : engine.crowdStatus(); }),
    });
}

View crowdStrip(StudioEngine& engine)
{
    const Binding<bool> isOn = setting(engine, &AppSettings::crowdVoice);
    View button = SourceButton("person.3.fill", "Son du public", isOn, litFill, Theme::ok, [=] { isOn.toggle(); })
                      .help(either(isOn, "Retirer le public du live",
                          "Mettre dans le live le son d'une appli où se trouve ton public (concert en ligne, navigateur…)"));
    return Column(6,
        {
            Row(8, {button, When(isOn, [&engine] { return crowdButtons(engine); })}),
            When(isOn, [&engine] { return crowdDetails(engine); }),
        });
}

} // namespace

View AlbumPanel(StudioEngine& engine)
{
    return Panel(10,
        {
            header(engine),
            When([&engine] { return engine.settings().albumTracks.empty(); },
                [] { return Caption("Tes morceaux passent dans le live, l'un après l'autre.").color(Theme::faint); },
                [&engine] { return player(engine); }),
            Divider(),
            crowdStrip(engine),
        });
}

} // namespace vellmore::ui
