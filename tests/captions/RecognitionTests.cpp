// From sound to sentences through the real recognition library, and the getting of its model.
#include "base/AppPaths.h"
#include "base/Log.h"
#include "captions/LiveCaptions.h"
#include "platform/language/Speech.h"
#include "support/TestProgram.h"
#include "support/ToneModel.h"

namespace vellmore::test {
namespace {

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
        captions.onFailure = [this](const QString& text) { failure = text; };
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
    QString pending, failure;
    QStringList sentences;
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
    flushLogs();
    const QString log = QString::fromUtf8(readFile(AppPaths::support() + "/captions-debug.log").value_or(""));
    for (const char* line : {"[piste 1] start fr-BE → fr mic=false auth=3 recognizer=true available=true onDevice=true\n",
             "[piste 2] start de-DE → - mic=true auth=3 recognizer=false available=false onDevice=false\n"})
        EXPECT_TRUE(log.contains(line)) << line << "\nin\n" << log;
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

TEST_F(Recognition, ABrokenModelSaysWhichFolderToRemove)
{
    const QString broken = SpeechModels::folder() + "/en";
    writeToneModel(broken);
    QFile::resize(broken + "/am/final.mdl", 200);
    captions.start("en-US");
    say(bonjourHertz);
    ASSERT_TRUE(waitUntil([&] { return !failure.isEmpty(); }));
    EXPECT_TRUE(failure.contains(broken)) << failure;
    EXPECT_FALSE(captions.isRunning());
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
