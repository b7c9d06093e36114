// The captions as the user meets them: the controls, the first use, and a voice in the microphone that ends up in the movie.
#include "captions/LiveCaptions.h"
#include "recording/Recorder.h"
#include "support/EngineFixture.h"
#include "support/EngineInternals.h"
#include "support/MediaProbe.h"
#include "support/Signals.h"
#include "support/ToneModel.h"
#include "support/ui/Ui.h"
#include "ui/captions/CaptionViews.h"
#include "ui/kit/Kit.h"

namespace vellmore::test {
namespace {

class Captions : public EngineFixture {
protected:
    void SetUp() override { removeSpeechModels(); }

    void startInFrench(const Prepare& prepare = {})
    {
        start([&](AppSettings& s) {
            s.captions.language = "fr-FR";
            if (prepare)
                prepare(s);
        });
    }
    void edit(const std::function<void(CaptionSettings&)>& change)
    {
        engine->updateSettings([&](AppSettings& s) { change(s.captions); });
        settle();
    }
    void turnBothOn()
    {
        edit([](CaptionSettings& captions) { captions.track1 = captions.track2 = true; });
    }

    ModelPublisher publisher;
};

int yellowPixels(const QImage& picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); y += 2) {
        for (int x = 0; x < picture.width(); x += 2) {
            const QRgb pixel = picture.pixel(x, y);
            count += qRed(pixel) > 220 && qGreen(pixel) > 180 && qBlue(pixel) < 70;
        }
    }
    return count;
}

TEST_F(Captions, AVoiceIsCorrectedTranslatedAndRecordedButNotInTheCleanCopyNorWhileMuted)
{
    writeToneModel(SpeechModels::folder() + "/fr");
    startInFrench([](AppSettings& s) {
        s.micSource = "mic";
        s.captions.track2 = true;
        s.captions.translateTo = "en";
    });
    EXPECT_FALSE(EngineInternals::captions(*engine, 1).isRunning());

    engine->setMicMuted(true);
    {
        const auto secret = singIntoMic(eteHertz, 0.3);
        runFor(1.5);
        engine->setAudioMuted(true);
        engine->setMicMuted(false);
        runFor(1.5);
        EXPECT_EQ(engine->captionText2(), "");
    }
    runFor(1);

    engine->startRecording();
    engine->setAudioMuted(false);
    auto voice = singIntoMic(bonjourHertz, 0.3);
    ASSERT_TRUE(waitUntil([&] { return engine->captionText2().contains("bonjour"); }));
    voice.reset();
    ASSERT_TRUE(waitUntil([&] { return engine->captionText2().contains('\n'); }, 90));
    EXPECT_TRUE(engine->captionText2().contains("Bonjour")) << engine->captionText2();
    EXPECT_TRUE(engine->captionText2().contains("Good morning")) << engine->captionText2();
    runFor(1.5);
    bool isWhole = false;
    engine->stopRecording([&] { isWhole = true; });
    ASSERT_TRUE(waitUntil([&] { return isWhole; }, 120));

    const auto captionArea = [&](const QString& variant) {
        const QDir folder(EngineInternals::recorder(*engine).folder().value_or(""));
        const QString movie = folder.entryInfoList({'*' + variant + ".mov"}).value(0).filePath();
        const double end = probe(movie).duration;
        int largest = yellowPixels(lastPicture(movie));
        for (const double before : {1, 3})
            largest = std::max(largest, yellowPixels(pictureAt(movie, std::max(0.0, end - before))));
        return largest;
    };
    EXPECT_GT(captionArea("avec sous-titres"), 300);
    EXPECT_EQ(captionArea("sans sous-titres"), 0);
}

TEST_F(Captions, TheFirstUseAsksForTheModelAndARefusalOrFailureTurnsTheTracksOff)
{
    startInFrench([](AppSettings& s) { s.captions.track2 = true; });
    EXPECT_TRUE(dialogs.questions.empty()) << "track 2 has no microphone";

    dialogs.button = 1;
    turnBothOn();
    ASSERT_TRUE(waitUntil([&] { return engine->alert().has_value(); }));
    EXPECT_FALSE(settings().captions.anyEnabled());
    EXPECT_EQ(dialogs.questions.size(), 1u);
    EXPECT_TRUE(publisher.requests().empty());

    engine->alert = std::nullopt;
    dialogs.button = 0;
    turnBothOn();
    ASSERT_TRUE(waitUntil([&] { return engine->alert().has_value(); }));
    EXPECT_TRUE(engine->alert()->contains("404"));
    EXPECT_FALSE(settings().captions.anyEnabled());

    publisher.on(frenchModelRoute, {.body = toneModelArchive()});
    publisher.hold(frenchModelRoute);
    turnBothOn();
    ASSERT_TRUE(waitUntil([&] { return publisher.requests().size() == 2; }));
    edit([](CaptionSettings& captions) { captions.language = "fr-BE"; });
    {
        ViewWindow window([&] { return ui::CaptionInspector(*engine).padding(12); }, {760, 320});
        EXPECT_TRUE(isShown("Téléchargement de la reconnaissance vocale*"));
        screenshot(&window, "caption-inspector");
    }
    publisher.release(frenchModelRoute);
    ASSERT_TRUE(waitUntil([&] { return EngineInternals::captions(*engine, 1).isRunning(); }));
    EXPECT_EQ(dialogs.questions.size(), 3u);
    EXPECT_FALSE(engine->speechModelProgress());
    EXPECT_FALSE(EngineInternals::captions(*engine, 2).isRunning());
    engine->updateSettings([](AppSettings& s) { s.micSource = "mic"; });
    EXPECT_TRUE(EngineInternals::captions(*engine, 2).isRunning());
}

TEST_F(Captions, ThePanelEditsItsOwnTrackAndTheSharedSettings)
{
    writeToneModel(SpeechModels::folder() + "/fr");
    startInFrench();
    ViewWindow window(
        [&] {
            return ui::Column(0, {ui::TrackCaptionButton(*engine, 2), ui::Spacer()}).padding(170, 10);
        },
        {440, 680});
    click("Sous-titres en direct de ce qui est dit sur cette piste");
    EXPECT_TRUE(isShown("Choisis d'abord un micro sur cette piste."));
    click("Sous-titres de la piste 2");
    click("Rose");
    EXPECT_TRUE(settings().captions.track2 && !settings().captions.track1);
    EXPECT_EQ(settings().captions.track2Color, "#FF6B9A");

    EXPECT_FALSE(isShown("Afficher aussi la phrase d'origine"));
    click("Traduire en direct");
    choose("Deutsch");
    click("Afficher aussi la phrase d'origine");
    EXPECT_FALSE(settings().captions.translateBoth);
    EXPECT_TRUE(isShown("Cette traduction n'existe pas*"));

    engine->setCaptionText("salut tout le monde", 2);
    settleViews();
    ASSERT_TRUE(isShown("salut tout le monde"));
    screenshot(find("Rose")->window(), "caption-panel");
}

TEST_F(Captions, ABlockStoresOnlyTheWordsThatWereEditedInIt)
{
    startInFrench();
    const auto block = [&] { return ui::CaptionCorrectionSettings(*engine); };
    auto untouched = std::make_unique<ViewWindow>(block);
    {
        ViewWindow edited(block);
        type(find("Tes mots", &edited), "Vellmore");
        EXPECT_EQ(settings().captions.vocabulary, CaptionSettings().vocabulary);
        press("Return");
        EXPECT_EQ(settings().captions.vocabulary, "Vellmore");
        type(find("Tes mots", &edited), " Korvi, gg");
    }
    EXPECT_EQ(settings().captions.vocabulary, " Korvi, gg");
    untouched.reset();
    EXPECT_EQ(settings().captions.vocabulary, " Korvi, gg");
}

} // namespace
} // namespace vellmore::test
