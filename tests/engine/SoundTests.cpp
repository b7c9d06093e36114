// The engine's sound, from real clients to a recorded file, and its operations on guests and plug-in chains.
#include "audio/AlbumPlayer.h"
#include "audio/AudioMaster.h"
#include "platform/plugins/Plugin.h"
#include "recording/Recorder.h"
#include "support/EngineFixture.h"
#include "support/EngineInternals.h"
#include "support/MediaProbe.h"
#include "support/Signals.h"

namespace vellmore::test {
namespace {

class EngineSound : public EngineFixture {
protected:
    // The tick follows the test's clock, and the sound real time.
    [[nodiscard]] bool ticksUntil(const std::function<bool()>& condition)
    {
        return waitUntil([&] {
            runFor(0.07);
            clock.advance(0.07);
            return condition();
        });
    }

    [[nodiscard]] bool meterReaches(const Published<float>& meter, double level)
    {
        return ticksUntil([&] { return std::abs(meter() - level) < 0.3; });
    }

    // What both the launch and the live changes hear: the microphone, a guest in a call and an audience, each on a tone.
    static void hearMicGuestAndCrowd(AppSettings& s)
    {
        s.micSource = "mic";
        s.guestApp = "friend";
        s.crowdVoice = true;
        s.crowdApp = "hall";
    }

    QString recordASecond()
    {
        engine->startRecording();
        runFor(1.5);
        bool isWhole = false;
        engine->stopRecording([&] { isWhole = true; });
        EXPECT_TRUE(waitUntil([&] { return isWhole; }, 120));
        return QDir(EngineInternals::recorder(*engine).folder().value_or("")).entryInfoList({"*.mov"}).value(0).filePath();
    }

    QStringList chainNames(int track) const
    {
        QStringList names;
        for (const PluginRef& ref : engine->plugins(track))
            names << ref.name;
        return names;
    }

    std::shared_ptr<Plugin> loadedUnit(const PluginRef& ref, int track)
    {
        EXPECT_TRUE(waitUntil([&] { return EngineInternals::pluginHost(*engine).unit(ref.id, track) != nullptr; }));
        return EngineInternals::pluginHost(*engine).unit(ref.id, track);
    }
};

TEST_F(EngineSound, SavedLevelsApplyAtLaunchAndEachSourceReachesItsTrackOfTheRecording)
{
    const auto game = playTone("game", 400, 0.1);
    const auto guest = playTone("friend", 1300, 0.1);
    const auto crowd = playTone("hall", 1900, 0.1);
    const auto bystander = playTone("bystander", 2500, 0.1);
    const auto singer = singIntoMic(800, 0.1);
    start([](AppSettings& s) {
        hearMicGuestAndCrowd(s);
        s.audioSource = "app:game";
        s.micGainDB = 6;
        s.guestGainDB = -6;
        s.crowdMuted = s.recordStems = true;
    });
    ASSERT_TRUE(meterReaches(engine->micLevel, -14));
    ASSERT_TRUE(meterReaches(engine->guestLevel, -26));
    ASSERT_TRUE(meterReaches(engine->crowdLevel, -20));
    ASSERT_TRUE(ticksUntil([&] { return engine->levels().second > -21; }));
    EXPECT_TRUE(engine->audioOK() && engine->micOK());
    EXPECT_EQ(engine->crowdStatus(), "Hall · public");

    const QString movie = recordASecond();
    const double frequencies[] = {400, 800, 1300, 1900, 2500};
    const double tracks[][5] = {{0.1, 0.2, 0.05, 0, 0}, {0.1, 0, 0, 0, 0}, {0, 0.2, 0, 0, 0}, {}, {0, 0, 0.05, 0, 0}, {}};
    for (int track = 0; track < 6; ++track) {
        const std::vector<float> sound = decodeSound(movie, track);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(toneLevel(sound, frequencies[i]), tracks[track][i], 0.005 + 0.45 * tracks[track][i])
                << track << ": " << frequencies[i];
    }

    // Muted, the program is silent on every track, its stems included.
    engine->setAudioMuted(true);
    ASSERT_TRUE(ticksUntil([&] { return !engine->loudness(); }));
    const QString muted = recordASecond();
    for (int track = 0; track < 6; ++track)
        EXPECT_EQ(peakOf(decodeSound(muted, track)), 0) << track;

    engine->updateSettings([](AppSettings& s) {
        s.micSource.reset();
        s.crowdApp = "elsewhere";
    });
    EXPECT_TRUE(waitUntil([&] { return engine->crowdStatus() == "Lance le public dans Elsewhere."; }));
    EXPECT_EQ(engine->micStatus(), "Aucun micro");
    EXPECT_FALSE(engine->micOK());
}

// What launch applies, a change applies as well, while the sound runs and without a restart.
TEST_F(EngineSound, EachLevelAndMuteTakesEffectWhileTheSoundRuns)
{
    const auto guest = playTone("friend", 1300, 0.1);
    const auto crowd = playTone("hall", 1900, 0.1);
    const auto singer = singIntoMic(800, 0.1);
    start(hearMicGuestAndCrowd);
    for (const Published<float>* meter : {&engine->micLevel, &engine->guestLevel, &engine->crowdLevel})
        ASSERT_TRUE(meterReaches(*meter, -20));

    const auto programIsHeard = [&] { return engine->loudness().value_or(-100) > -40; };
    const struct {
        const char* change;
        std::function<void(AppSettings&)> edit;
        std::function<bool()> heard;
    } cases[] = {
        {"microphone gain", [](AppSettings& s) { s.micGainDB = 6; }, [&] { return meterReaches(engine->micLevel, -14); }},
        {"guest gain", [](AppSettings& s) { s.guestGainDB = -6; }, [&] { return meterReaches(engine->guestLevel, -26); }},
        {"crowd gain", [](AppSettings& s) { s.crowdGainDB = -10; }, [&] { return meterReaches(engine->crowdLevel, -30); }},
        {"no microphone, guest and crowd muted",
            [](AppSettings& s) {
                s.micSource.reset();
                s.guestMuted = s.crowdMuted = true;
            },
            [&] { return ticksUntil([&] { return !engine->loudness(); }); }},
        {"the guest back", [](AppSettings& s) { s.guestMuted = false; }, [&] { return ticksUntil(programIsHeard); }},
        {"the crowd's application gone", [](AppSettings& s) { s.crowdApp = "elsewhere"; },
            [&] { return meterReaches(engine->crowdLevel, -90); }},
    };
    for (const auto& [change, edit, heard] : cases) {
        engine->updateSettings(edit);
        EXPECT_TRUE(heard()) << change;
    }
}

TEST_F(EngineSound, TheAutomaticLevelCountsDownAndBringsTheProgramToItsTarget)
{
    using Kind = StudioEngine::AutoLevelState::Kind;
    start([](AppSettings& s) { s.audioSource = "mic"; });
    engine->startAutoLevel();
    clock.advance(3.4);
    EXPECT_EQ(engine->autoLevel().secondsLeft, 5);
    clock.advance(5.5);
    EXPECT_TRUE(engine->autoLevel().message.startsWith("Pas assez de son"));

    const auto singer = singIntoMic(1000, 0.05); // -26 LUFS; a little less when a busy machine loses some of it
    ASSERT_TRUE(waitUntil([&] { return EngineInternals::master(*engine).shortTermLUFS() > -27; }, 90));
    engine->startAutoLevel();
    clock.advance(9);
    EXPECT_EQ(engine->autoLevel().kind, Kind::done);
    EXPECT_NEAR(settings().audioGainDB, 11, 1);
    EXPECT_TRUE(engine->autoLevel().message.startsWith(QString("Volume monté de %1 dB").arg(settings().audioGainDB)));
    EXPECT_TRUE(ticksUntil([&] { return std::abs(engine->loudness().value_or(0) + 16) < 1.5; }));
    EXPECT_EQ(settings().micGainDB, 0) << "there is no microphone";

    // The loudness reading goes on while the settings window holds the meters still.
    engine->meterUpdatesPaused = true;
    engine->setAudioMuted(true);
    EXPECT_TRUE(ticksUntil([&] { return !engine->loudness(); }));
    engine->meterUpdatesPaused = false;
}

TEST_F(EngineSound, TheMusicGivesWayToTheVoiceByTheDeeperOfTheTwoDuckings)
{
    const QString song = scratchFolder() + "/song.wav";
    run("ffmpeg", {"-f", "lavfi", "-i", "aevalsrc=0.2*sin(2*PI*1000*t)|0.2*sin(2*PI*1000*t):d=200:s=8000", song});
    const auto singer = singIntoMic(100, 0.015);
    start([&](AppSettings& s) {
        s.albumTracks = {AlbumPlayer::trackFor(song)};
        s.albumGainDB = -6;
        s.micSource = "mic";
        s.ducking = true;
        s.duckingDB = 10;
    });
    engine->playMusic();
    EXPECT_TRUE(meterReaches(engine->albumLevel, -20 - 7));
    EXPECT_TRUE(ticksUntil([&] { return std::abs(engine->loudness().value_or(0) + 29.4) < 1; }))
        << engine->loudness().value_or(0);
    engine->toggleMicEverywhere();
    EXPECT_TRUE(engine->micMuted() && engine->micEverywhereMuted());
    EXPECT_TRUE(meterReaches(engine->albumLevel, -20));
    engine->setMicMuted(false);
    EXPECT_FALSE(engine->micEverywhereMuted());
}

TEST_F(EngineSound, AGuestComesAndGoes)
{
    start();
    engine->addGuest("us.zoom.xos");
    EXPECT_EQ(engine->guestAppName(), "Zoom");
    EXPECT_TRUE(engine->editedFormat().showGuest);
    EXPECT_EQ(engine->selection(), EditorSelection::guest());
    EXPECT_TRUE(waitUntil([&] { return engine->guestStatus() == "Lance l'appel dans Zoom"; }));
    engine->removeGuest();
    settle();
    EXPECT_FALSE(engine->editedFormat().showGuest || engine->selection() || settings().guestApp);
    EXPECT_EQ(engine->guestStatus(), "");
}

TEST_F(EngineSound, RecipesPresetsAndTheUsersOwnPlugins)
{
    start();
    const std::vector<PluginHost::Available> installed = PluginHost::installed();
    engine->addRecipe(PluginRecipe::all()[1], 2);
    engine->addPlugin(*std::ranges::find(installed, "AUPeakLimiter", &PluginHost::Available::name), 2);
    const PluginRef limiter = engine->plugins(2).back();
    clock.advance(1); // however long the loading takes
    ASSERT_TRUE(waitUntil([&] { return engine->openPlugins().size() == 1; }));
    const std::shared_ptr<Plugin> unit = engine->openPlugins().front().unit;
    unit->setValue(0, 5);

    engine->addRecipe(PluginRecipe::all()[3], 2);
    EXPECT_EQ(chainNames(2), (QStringList{"AUPeakLimiter", "AUReverb2"}));
    engine->movePlugin(limiter, 2, 5);
    engine->setPluginOn(limiter, 2, false);
    EXPECT_EQ(chainNames(2), (QStringList{"AUReverb2", "AUPeakLimiter"}));
    EXPECT_TRUE(unit->isBypassed());
    engine->savePluginPreset("Scène", 2);
    engine->savePluginPreset(" Scène ", 2);
    engine->savePluginPreset("Vide", 1);
    ASSERT_EQ(settings().pluginPresets.size(), 1u);
    EXPECT_EQ(engine->banner(), "Preset « Scène » enregistré.");

    engine->applyPluginPreset(settings().pluginPresets.front(), 1);
    const std::shared_ptr<Plugin> copy = loadedUnit(engine->plugins(1).back(), 1);
    ASSERT_TRUE(copy && copy != unit);
    EXPECT_EQ(copy->value(0), 5);
    EXPECT_TRUE(copy->isBypassed());
    EXPECT_EQ(engine->activeRecipe(1), std::nullopt);

    engine->addRecipe(PluginRecipe::all()[3], 2);
    EXPECT_EQ(chainNames(2), QStringList{"AUPeakLimiter"});
    engine->removePlugin(limiter, 2);
    EXPECT_TRUE(waitUntil([&] { return engine->openPlugins().empty(); }));
    engine->setPlugins({{.name = "Perdu", .uri = "urn:none"}}, 2);
    ASSERT_TRUE(waitUntil([&] { return engine->alert().has_value(); }));
    EXPECT_TRUE(engine->alert()->startsWith("Plugin(s) impossible(s) à charger : Perdu."));
}

} // namespace
} // namespace vellmore::test
