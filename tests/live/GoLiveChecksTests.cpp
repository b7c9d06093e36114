// The checks before a live, and the banners during it.
#include "live/GoLiveChecks.h"
#include "support/Support.h"

namespace vellmore::test {
namespace {

using State = StreamSession::State;

TEST(GoLiveChecks, NamesTheEnabledDestinationsThatLackAKeyOrAServer)
{
    std::vector<DestinationConfig> destinations{{.platform = Platform::twitch, .server = "rtmp://a"},
        {.platform = Platform::youtube, .server = "rtmp://b"}, {.platform = Platform::kick, .server = " \t"}};
    const std::set withKey{Platform::youtube, Platform::kick};
    EXPECT_EQ(findConfigurationProblem(destinations, withKey), "Active au moins une plateforme en bas de la fenêtre.");
    destinations[1].enabled = true;
    EXPECT_EQ(findConfigurationProblem(destinations, withKey), std::nullopt);
    destinations[0].enabled = destinations[2].enabled = true;
    EXPECT_EQ(findConfigurationProblem(destinations, withKey),
        "Il manque le serveur ou la clé de stream pour : Twitch, Kick. Renseigne-les dans Réglages.");
}

TEST(GoLiveChecks, WarnsOfWhatTheViewersWouldMiss)
{
    EXPECT_EQ(findGoLiveWarnings({.averageLUFS = -26, .levels = {-90, -88}}), QStringList());
    EXPECT_TRUE(findGoLiveWarnings({.averageLUFS = -8.5}).value(0).startsWith("Ton son est très fort (-9 LUFS)"));
    EXPECT_TRUE(findGoLiveWarnings({.levels = {-89, -90}, .dawName = "Ardour"}).value(0).endsWith("dans Ardour pour vérifier."));

    const ScreenSource shown = ScreenSource::display(0), elsewhere = ScreenSource::display(2);
    const QStringList warnings = findGoLiveWarnings({.averageLUFS = -30.5,
        .audioProblem = "absent",
        .levels = {-90, -90},
        .dawName = "Ardour",
        .audioMuted = true,
        .logicMuted = true,
        .micMuted = true,
        .cameraHidden = true,
        .cameraFailed = true,
        .screensOnAir = {shown, ScreenSource::logic()},
        .screenStatuses = {{shown, "refusé"}, {elsewhere, "débranché"}}});
    EXPECT_TRUE(warnings.value(0).startsWith("Ton son est très bas (-31 LUFS"));
    EXPECT_EQ(warnings.mid(1),
        (QStringList{"Le son n'est pas branché : absent", "Le son est coupé.", "La caméra est masquée.", "Caméra indisponible.",
            shown.label() + " n'est pas capturé : refusé", "Ardour est coupé.", "Le micro est coupé."}));

    // Without music software the name is a lower-case phrase, which must not open a sentence as it is.
    EXPECT_EQ(findGoLiveWarnings({.levels = {-20, -20},
                  .dawName = "ton logiciel de musique",
                  .logicMuted = true,
                  .screensOnAir = {ScreenSource::logic()},
                  .screenStatuses = {{ScreenSource::logic(), "ouvre-le"}}}),
        (QStringList{"Ton logiciel de musique n'est pas capturé : ouvre-le", "Ton logiciel de musique est coupé."}));
}

TEST(GoLiveChecks, AnnouncesALossOnceAReturnAndEveryFailure)
{
    const State again = State::reconnecting("…");
    const struct {
        std::optional<State> previous;
        State state;
        std::optional<StreamNotice> notice;
    } cases[] = {
        {{}, State::connecting(), {}},
        {State::connecting(), State::live(), {}},
        {State::connecting(), again, {}},
        {State::live(), again, StreamNotice{"Kick a décroché, reconnexion en cours…", true, true}},
        {again, again, {}},
        {again, State::live(), StreamNotice{"Kick est de retour en direct."}},
        {again, State::failed("Refusé"), StreamNotice{"Kick : Refusé", true}},
        {State::live(), State::stopped(), {}},
    };
    for (const auto& row : cases)
        EXPECT_EQ(noticeFor(Platform::kick, row.previous, row.state), row.notice) << "row " << &row - cases;
}

TEST(GoLiveChecks, FingerprintsAKey)
{
    EXPECT_EQ(keyFingerprint("abc"), "e71fa2190541574b");
}

} // namespace
} // namespace vellmore::test
