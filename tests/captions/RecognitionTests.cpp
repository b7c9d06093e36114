// From sound to sentences through the real recognition library, and the getting of its model.
#include "base/AppPaths.h"
#include "base/Log.h"
#include "captions/LiveCaptions.h"
#include "platform/language/Speech.h"
#include "support/TestProgram.h"
#include "support/ToneModel.h"

namespace vellmore::test {
namespace {

// A model that takes a word list: its lexicon and its language model stay apart, as in the publisher's small models.
void writeDynamicToneModel(const QString& folder)
{
    writeToneModel(folder);
    const QString graph = folder + "/graph/";
    QFile::remove(graph + "HCLG.fst");
    EXPECT_FALSE(writeFileAtomically(
        graph + "HCL.txt", "0 1 2 0\n1 1 1 0\n1 0 0 0\n0 2 4 1\n2 2 3 0\n2 0 0 0\n0 3 6 2\n3 3 5 0\n3 0 0 0\n0\n"));
    EXPECT_FALSE(writeFileAtomically(graph + "G.txt", "0 0 1 1 0.69\n0 0 2 2 0.69\n0\n"));
    EXPECT_FALSE(writeFileAtomically(graph + "disambig_tid.int", ""));
    run("fstcompile", {graph + "HCL.txt", graph + "HCL.fst"});
    run("fstarcsort", {"--sort_type=olabel", graph + "HCL.fst", graph + "HCL.fst"});
    // The tools find the look-ahead type in a plug-in of their own library.
    run("env",
        {"LD_PRELOAD=libfstlookahead.so.22", "fstconvert", "--fst_type=olabel_lookahead",
            "--save_relabel_opairs=" + graph + "relabel", graph + "HCL.fst", graph + "HCLr.fst"});
    run("fstcompile", {graph + "G.txt", graph + "Gr.fst"});
    for (const char* name : {"HCL.txt", "HCL.fst", "G.txt", "relabel"})
        QFile::remove(graph + name);
}

QString captionsLog()
{
    flushLogs();
    return QString::fromUtf8(readFile(AppPaths::support() + "/captions-debug.log").value_or(""));
}

QString words(int from, int to)
{
    QStringList list;
    for (int number = from; number <= to; ++number)
        list << QString::number(number);
    return list.join(' ');
}

TEST(SentenceCutter, CutsAtAPauseOrALongLineAndFollowsRevisions)
{
    SentenceCutter cutter;
    EXPECT_FALSE(cutter.show("je pense", 10));
    EXPECT_FALSE(cutter.show(" je  pense\nque", 10.5));
    EXPECT_FALSE(cutter.commitIfSettled(11.3));
    EXPECT_EQ(cutter.commitIfSettled(11.5), "je pense que");
    EXPECT_FALSE(cutter.commitIfSettled(100));
    cutter.show("je pense que oui", 101);
    EXPECT_EQ(cutter.finish(), "oui");

    EXPECT_FALSE(cutter.show(words(1, 17), 102));
    EXPECT_EQ(cutter.show(words(1, 19), 102), words(1, 19));
    cutter.show(words(1, 9), 102);
    EXPECT_EQ(cutter.pending(), "");
    cutter.show(words(1, 11), 102);
    EXPECT_EQ(cutter.pending(), "10 11");
}

TEST(SentenceCutter, LongerCaptionsStayLonger)
{
    EXPECT_DOUBLE_EQ(captionHold(words(1, 4)), 2.5);
    EXPECT_DOUBLE_EQ(captionHold(words(1, 12)), 4.2);
    EXPECT_DOUBLE_EQ(captionHold(words(1, 25)), 7);
}

class Recognition : public testing::Test {
protected:
    void SetUp() override
    {
        removeSpeechModels();
        writeToneModel(model());
        captions.onPending = [this](const QString& text) { pending = text; };
        captions.onSentence = [this](const QString& text) { sentences << text; };
        captions.onUnavailable = [this](const QString& text) { notices << text; };
        captions.start("fr-BE");
    }

    static QString model() { return SpeechModels::folder() + "/fr"; }

    void say(int hertz, double seconds = 0.5, float amplitude = 0.3f)
    {
        constexpr int frames = 480;
        for (int first = 0; first < seconds * AudioBlock::sampleRate; first += frames)
            captions.append(toneBlock(hertz, amplitude, first, frames));
    }
    void keepSilent(double seconds) { say(bonjourHertz, seconds, 0); }

    ManualScheduler clock;
    LiveCaptions captions{"piste 1", false, clock};
    QString pending;
    QStringList sentences, notices;
};

TEST_F(Recognition, APauseOrASilenceEndsTheSentence)
{
    say(bonjourHertz);
    ASSERT_TRUE(waitUntil([&] { return pending == "bonjour"; }));
    captions.start("fr-BE");
    clock.advance(0.8);
    // The word goes on, and the decoder repeats it: that is no news.
    say(bonjourHertz);
    runFor(0.3);
    clock.advance(0.3);
    EXPECT_EQ(sentences, QStringList{"bonjour"});
    EXPECT_EQ(pending, "");

    say(eteHertz);
    keepSilent(2.5);
    ASSERT_TRUE(waitUntil([&] { return sentences.size() == 2; }));
    EXPECT_EQ(sentences.last(), "été");

    flushLogs();
    const QString log = AppPaths::support() + "/captions-debug.log";
    EXPECT_TRUE(readFile(log)->contains("+0000 [piste 1] phrase: été\n"));
    EXPECT_FALSE(QFile::permissions(log) & (QFile::ReadGroup | QFile::ReadOther));
}

TEST_F(Recognition, EachStartLineTellsTheSourceAndWhatRecognitionHasToWorkWith)
{
    LiveCaptions microphone{"piste 2", true, clock};
    microphone.start("de-DE"); // no model for it
    for (const char* line : {"[piste 1] start fr-BE → fr mic=false auth=3 recognizer=true available=true onDevice=true\n",
             "[piste 2] start de-DE → - mic=true auth=3 recognizer=false available=false onDevice=false\n"})
        EXPECT_TRUE(waitUntil([&] { return captionsLog().contains(line); })) << line << "\nin\n" << captionsLog();
}

TEST_F(Recognition, StoppingDeliversThePendingWordsAndNothingLater)
{
    say(bonjourHertz);
    ASSERT_TRUE(waitUntil([&] { return pending == "bonjour"; }));
    say(eteHertz);
    captions.stop();
    EXPECT_EQ(pending, "");
    EXPECT_TRUE(sentences.isEmpty());
    runFor(0.3);
    clock.advance(5);
    EXPECT_EQ(sentences, QStringList{"bonjour"});
}

TEST_F(Recognition, NothingSaidWhileMutedIsPrinted)
{
    say(bonjourHertz);
    captions.setMuted(true);
    say(eteHertz);
    ASSERT_TRUE(waitUntil([&] { return sentences.size() == 1; }));
    captions.setMuted(false);
    say(bonjourHertz);
    keepSilent(2.5);
    ASSERT_TRUE(waitUntil([&] { return sentences.size() == 2; }));
    EXPECT_EQ(sentences, (QStringList{"bonjour", "bonjour"}));
}

TEST_F(Recognition, SurvivesSoundThatIsNoNumberAndAFlood)
{
    say(bonjourHertz, 0.3, NAN);
    say(bonjourHertz, 0.3, INFINITY);
    keepSilent(120);
    EXPECT_TRUE(waitUntil([&] {
        say(eteHertz, 0.1);
        return pending.endsWith("été");
    }));
}

TEST_F(Recognition, ABrokenModelIsToldOnceAndTriedEveryFewSecondsUntilAGoodOneIsThere)
{
    const QString broken = SpeechModels::folder() + "/en";
    writeToneModel(broken);
    QFile::resize(broken + "/am/final.mdl", 200);
    const auto tries = [] { return captionsLog().count("[piste 1] recognizer unavailable (running=true exists=false)\n"); };
    captions.start("en-US");
    ASSERT_TRUE(waitUntil([&] { return tries() == 1; }));
    for (int attempt = 2; attempt <= 3; ++attempt) {
        clock.advance(2.9);
        runFor(0.2);
        EXPECT_EQ(tries(), attempt - 1);
        clock.advance(0.1);
        ASSERT_TRUE(waitUntil([&] { return tries() == attempt; }));
    }
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].contains(broken)) << notices[0];
    EXPECT_TRUE(captions.isRunning());

    writeToneModel(broken);
    clock.advance(3);
    EXPECT_TRUE(waitUntil([&] {
        say(bonjourHertz, 0.1);
        return pending == "bonjour";
    }));
    EXPECT_EQ(tries(), 3);
    EXPECT_EQ(notices.size(), 1);
}

TEST(SpeechDecoder, HearsOnlyTheWordsOfItsListWhereTheModelTakesOne)
{
    removeSpeechModels();
    const QString dynamic = SpeechModels::folder() + "/dynamic", fixed = SpeechModels::folder() + "/fixed";
    writeDynamicToneModel(dynamic);
    writeToneModel(fixed);
    const auto heard = [](const QString& folder, const QStringList& phrases, int hertz) {
        std::optional<SpeechDecoder> decoder = SpeechDecoder::open(SpeechModel::load(folder), AudioBlock::sampleRate, phrases);
        std::vector<float> tone(AudioBlock::sampleRate / 2);
        for (std::size_t index = 0; index < tone.size(); ++index)
            tone[index] = 0.3f * float(std::sin(2 * M_PI * hertz * double(index) / AudioBlock::sampleRate));
        const std::optional<SpeechDecoder::Transcript> transcript = decoder ? decoder->decode(tone) : std::nullopt;
        return transcript ? transcript->text : "(no decoder)";
    };
    ASSERT_TRUE(SpeechModel::load(dynamic) && SpeechModel::load(dynamic)->takesWordList());
    EXPECT_EQ(SpeechModel::load(dynamic)->words(), (QStringList{"bonjour", "été"}));
    EXPECT_FALSE(SpeechModel::load(fixed)->takesWordList());
    EXPECT_EQ(heard(dynamic, {}, bonjourHertz), "bonjour");
    EXPECT_EQ(heard(dynamic, {"été"}, bonjourHertz), "");
    EXPECT_EQ(heard(dynamic, {"été"}, eteHertz), "été");
    EXPECT_EQ(heard(fixed, {"été"}, bonjourHertz), "bonjour");
}

TEST_F(Recognition, OtherWordsStartRecognitionAgainAndReachTheModel)
{
    writeDynamicToneModel(model());
    captions.start("fr-BE", {"Été", "Vellmore"}); // not the model the fixture started with, which was read already
    captions.stop();
    captions.start("fr-BE", {"Été", "Vellmore"});
    say(bonjourHertz);
    ASSERT_TRUE(waitUntil([&] { return pending == "bonjour"; })); // the user's words take nothing away

    captions.start("fr-BE", {"Été", "Vellmore"});
    EXPECT_TRUE(sentences.isEmpty());
    captions.start("fr-BE", {"Vellmore"});
    ASSERT_TRUE(waitUntil([&] { return sentences == QStringList{"bonjour"}; }));
    say(eteHertz);
    ASSERT_TRUE(waitUntil([&] { return pending == "été"; }));

    const QString log = captionsLog();
    EXPECT_TRUE(log.contains("[piste 1] vocabulary: 1 of 2 phrases known to the model\n")) << log;
    EXPECT_TRUE(log.contains("[piste 1] vocabulary: 0 of 1 phrases known to the model\n")) << log;
}

TEST_F(Recognition, AModelCompiledWholeIsSaidToTakeNoWordList)
{
    captions.start("fr-BE", {"été"});
    say(bonjourHertz);
    ASSERT_TRUE(waitUntil([&] { return pending == "bonjour"; }));
    EXPECT_TRUE(captionsLog().contains("[piste 1] vocabulary: this model takes no word list\n"));
}

TEST_F(Recognition, TheCountrysOwnModelComesFirstAndIsLoadedOnce)
{
    for (const QString name : {"vosk-model-en-in-0.5", "vosk-model-small-en-us-0.15", "french"})
        writeToneModel(SpeechModels::folder() + '/' + name);
    QDir().mkpath(SpeechModels::folder() + "/fr-BE");
    const auto chosen = [](const QString& language) { return SpeechModels::installed(language).value_or("").section('/', -1); };
    EXPECT_EQ(chosen("en-US"), "vosk-model-small-en-us-0.15");
    EXPECT_EQ(chosen("en-GB"), "vosk-model-en-in-0.5");
    EXPECT_EQ(chosen("fr-BE"), "fr");
    EXPECT_EQ(chosen("de-DE"), "");
    const auto loaded = SpeechModel::load(model());
    EXPECT_TRUE(loaded && loaded == SpeechModel::load(model()));
}

TEST(ModelDownload, OnlyAWholeModelThatLoadsIsKept)
{
    removeSpeechModels();
    ModelPublisher publisher;
    SpeechModelDownload download;
    double progress = 0;
    const auto fetch = [&](const ServedAnswer& answer) {
        publisher.on(frenchModelRoute, answer);
        std::optional<Failure> outcome;
        download.start(
            frenchModel, [&](double fraction) { progress = fraction; }, [&](Failure failure) { outcome = failure; });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(Failure());
    };
    const auto content = [] {
        return QDir(SpeechModels::folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    };

    const QByteArray archive = toneModelArchive();
    const std::pair<const char*, ServedAnswer> failures[] = {
        {"not found", {.status = 404}},
        {"cut short", {.body = archive.left(500), .headers = {{"Content-Length", QByteArray::number(archive.size())}}}},
        {"half an archive", {.body = archive.left(500)}},
        {"leaves the folder", {.body = toneModelArchive({{.name = "../../escaped", .bytes = "x"}})}},
        {"broken model", {.body = toneModelArchive({{.name = frenchModel + "/am/final.mdl", .bytes = "x"}})}},
    };
    for (const auto& [label, answer] : failures) {
        EXPECT_TRUE(fetch(answer)) << label;
        EXPECT_TRUE(waitUntil([&] { return content().isEmpty(); })) << label;
    }

    EXPECT_EQ(fetch({.body = archive}), Failure());
    EXPECT_EQ(progress, 1);
    EXPECT_TRUE(waitUntil([&] { return content() == QStringList{frenchModel}; }));
    EXPECT_TRUE(SpeechModel::load(SpeechModels::installed("fr-FR").value_or("")));
}

} // namespace
} // namespace vellmore::test
