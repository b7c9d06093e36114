// Recordings, as ffprobe and a decoder see them.
#include "base/AppPaths.h"
#include "base/Files.h"
#include "recording/Recorder.h"
#include "support/FileSizeLimit.h"
#include "support/MediaProbe.h"
#include "support/TestProgram.h"

#include <QRegularExpression>
#include <QtEndian>

#include <gmock/gmock.h>

#include <csignal>
#include <sys/resource.h>

namespace vellmore::test {
namespace {

using enum CanvasFormat;
using testing::ElementsAre;

struct Box {
    qsizetype offset = 0;
    qsizetype size = 0;
    QByteArray type;
};

// The top-level boxes of a movie.
std::vector<Box> boxesOf(const QString& movie)
{
    const QByteArray bytes = readFile(movie).value_or("");
    std::vector<Box> boxes;
    for (qsizetype offset = 0; offset + 8 <= bytes.size();) {
        const auto* start = reinterpret_cast<const uchar*>(bytes.constData() + offset);
        const qsizetype size =
            qsizetype(qFromBigEndian<quint32>(start) == 1 ? qFromBigEndian<quint64>(start + 8) : qFromBigEndian<quint32>(start));
        if (size < 8)
            break;
        boxes.push_back({offset, size, bytes.mid(offset + 4, 4)});
        offset += size;
    }
    return boxes;
}

class RecorderTest : public testing::Test {
protected:
    RecorderTest()
    {
        recorder.onFailure = [this](const QString&) { ++failures; };
        program.onFrame = [this](const Frame& frame) { appendPatiently(frame, horizontal, false); };
        program.onSound = [this](const Sound& block) { recorder.append(block, block->time); };
    }

    // Offers a frame until there is room for it, so that the result does not depend on the machine's speed.
    void appendPatiently(const Frame& frame, CanvasFormat format, bool clean)
    {
        ASSERT_TRUE(waitUntil([&] {
            const int skipped = recorder.skippedFrames();
            recorder.append(frame, format, clean);
            return recorder.skippedFrames() == skipped || failures > 0;
        }));
    }

    void stop()
    {
        bool done = false;
        recorder.stop([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }, 120));
    }

    QStringList fileNames() const { return QDir(*recorder.folder()).entryList(QDir::Files); }
    QString file(const QString& ending) const { return *recorder.folder() + '/' + fileNames().filter(ending).value(0); }

    std::atomic<int> failures = 0;
    Recorder recorder;
    Recorder::Options options{.formats = {horizontal}, .scale = 1.0 / 3, .codec = media::VideoCodec::h264};
    TestProgram program{{640, 360}, 30};
};

TEST_F(RecorderTest, WritesHevcWithProgramSoundStemsAndAWavFile)
{
    options.codec = media::VideoCodec::hevc;
    options.wav = options.stems = true;
    ASSERT_EQ(recorder.start(options), std::nullopt);
    recorder.append(toneBlock(440, 1, 0, 4800), hostTime()); // before the first frame
    std::int64_t position = 0;
    program.onSound = [&](const Sound& block) {
        recorder.append(block, block->time);
        std::vector<Sound> stems;
        for (int stem = 1; stem <= 5; ++stem)
            stems.push_back(toneBlock(200 * stem, 0.25f, position, block->frames()));
        recorder.appendStems(stems, block->time);
        position += block->frames();
    };
    program.play(5);
    stop();
    program.play(0.2); // too late
    EXPECT_EQ(failures, 0);

    const QString movie = file(" 16x9.mov");
    const MediaInfo info = probe(movie);
    EXPECT_NEAR(info.duration, 5, 0.05);
    EXPECT_EQ(info.video.at(0)["codec_name"], "hevc");
    EXPECT_EQ(info.video.at(0)["codec_tag_string"], "hvc1");
    EXPECT_EQ(info.video.at(0)["color_space"], "bt709");
    EXPECT_EQ(info.video.at(0)["avg_frame_rate"], "30/1"); // the jitter of the time stamps is gone
    EXPECT_THAT(keyFrameTimes(movie), testing::Pointwise(testing::DoubleNear(0.02), {0, 2, 4}));
    EXPECT_TRUE(showsColour(pictureAt(movie, 4.7), 0.25, 0.1, TestProgram::red, 4));
    EXPECT_TRUE(flashesMeetBeeps(movie, 0.005));
    ASSERT_EQ(info.sound.size(), 6u);
    EXPECT_EQ(info.sound[0]["disposition.default"], "1");
    for (int stem = 1; stem <= 5; ++stem) {
        EXPECT_EQ(info.sound[stem]["disposition.default"], "0");
        EXPECT_EQ(info.sound[stem]["tags.handler_name"], Recorder::stemNames()[stem - 1]);
        EXPECT_NEAR(toneLevel(decodeSound(movie, stem), 200 * stem), 0.25, 0.02);
    }

    const QString wav = file(" audio.wav");
    EXPECT_EQ(probe(wav).sound.at(0)["codec_name"], "pcm_s24le");
    const std::vector<float> samples = decodeSound(wav);
    EXPECT_EQ(samples.size(), 5u * 48000);
    EXPECT_NEAR(toneLevel(std::span(samples).first(24000), TestProgram::beepHertz), 0.5, 0.0001);
}

TEST_F(RecorderTest, NamesAFileForEachFormatAndCaptionVariant)
{
    options.formats = {horizontal, vertical};
    options.cleanCopy = true;
    options.label = "Live";
    ASSERT_EQ(recorder.start(options), std::nullopt);
    program.onFrame = [&](const Frame& frame) {
        for (const CanvasFormat format : options.formats) {
            appendPatiently(frame, format, false);
            appendPatiently(frame, format, true);
        }
    };
    program.play(0.3);
    stop();

    const QRegularExpression baseName(R"(^Vellmore Live \d{4}-\d\d-\d\d \d\d-\d\d-\d\d )");
    EXPECT_THAT(fileNames().replaceInStrings(baseName, ""),
        ElementsAre(
            "16x9 avec sous-titres.mov", "16x9 sans sous-titres.mov", "9x16 avec sous-titres.mov", "9x16 sans sous-titres.mov"));
    EXPECT_TRUE(recorder.folder()->contains(QRegularExpression(R"(/\d{4}-\d\d-\d\d \d\dh\d\d · Live$)")));
    EXPECT_EQ(pictureAt(file("9x16 sans"), 0).size(), QSize(360, 640));
}

TEST_F(RecorderTest, ARecordingWithoutFramesLeavesNoFileAndTheNextGetsAFolderOfItsOwn)
{
    std::set<QString> folders;
    options.wav = true;
    for (int take = 0; take < 3; ++take) {
        ASSERT_EQ(recorder.start(options), std::nullopt);
        recorder.append(toneBlock(440, 1, 0, 480), hostTime());
        stop();
        EXPECT_THAT(fileNames(), testing::IsEmpty());
        folders.insert(*recorder.folder());
    }
    EXPECT_EQ(folders.size(), 3u);

    options.label = QString(300, 'x');
    EXPECT_NE(recorder.start(options), std::nullopt);
    EXPECT_TRUE(folders.contains(*recorder.folder()));
}

TEST_F(RecorderTest, AStopWhileIdleWaitsForTheFilesOfTheLastRecording)
{
    ASSERT_EQ(recorder.start(options), std::nullopt);
    program.play(1);
    recorder.stop();
    stop();
    EXPECT_EQ(packetsOf(file(".mov")).size(), 30u);
}

TEST_F(RecorderTest, AKilledRecordingPlaysUpToItsLastFragmentOrLeavesNoMovie)
{
    const QDir recordings(AppPaths::recordings());
    const auto recordAndDie = [&](double seconds) {
        if (!recorder.start(options))
            program.play(seconds);
        raise(SIGKILL);
    };
    options.label = "Early";
    EXPECT_EXIT(recordAndDie(1.5), testing::KilledBySignal(SIGKILL), "");
    EXPECT_EQ(QDir(recordings.filePath(recordings.entryList({"*Early"}).value(0))).entryList(QDir::Files), QStringList());

    options.label = "Killed";
    EXPECT_EXIT(recordAndDie(5.9), testing::KilledBySignal(SIGKILL), "");
    const QDir folder(recordings.filePath(recordings.entryList({"*Killed"}).value(0)));
    const QString movie = folder.filePath(folder.entryList({"*.mov"}).value(0));
    EXPECT_NEAR(probe(movie).duration, 4, 0.05);
    EXPECT_EQ(decodingErrors(movie), "");
    EXPECT_TRUE(flashesMeetBeeps(movie, 0.005));
}

// The program dies as a kill would leave it, in the middle of a write: the file ends at that byte.
TEST_F(RecorderTest, AKillWhileAFragmentIsWrittenLeavesTheFragmentsBefore)
{
    ASSERT_EQ(recorder.start(options), std::nullopt);
    program.play(5);
    stop();
    std::vector<Box> headers;
    std::ranges::copy_if(boxesOf(file(".mov")), std::back_inserter(headers), [](const Box& box) { return box.type == "moof"; });
    ASSERT_EQ(headers.size(), 3u);
    const qsizetype secondStart = headers[1].offset, secondSize = headers[2].offset - secondStart;

    const auto recordUntil = [&](rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit noCore{0, 0}, limit{bytes, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &noCore);
        setrlimit(RLIMIT_FSIZE, &limit);
        TestProgram fresh{{640, 360}, 30};
        fresh.onFrame = program.onFrame;
        fresh.onSound = program.onSound;
        if (!recorder.start(options))
            fresh.play(20);
        std::_Exit(1);
    };
    // Near the start of its samples, in their middle and at their end; the second movie is not quite the first.
    for (const double share : {0.05, 0.5, 0.98}) {
        SCOPED_TRACE(share);
        options.label = "Cut " + QString::number(share);
        EXPECT_EXIT(recordUntil(rlim_t(secondStart + share * secondSize)), testing::KilledBySignal(SIGXFSZ), "");
        const QDir folder(AppPaths::recordings() + '/' + QDir(AppPaths::recordings()).entryList({"* " + options.label}).value(0));
        const QString movie = folder.filePath(folder.entryList({"*.mov"}).value(0));
        EXPECT_EQ(decodingErrors(movie), "");
        EXPECT_NEAR(probe(movie).duration, 2, 0.05);
        EXPECT_TRUE(flashesMeetBeeps(movie, 0.005));
    }
}

TEST_F(RecorderTest, AFullDiskIsReportedOnceAndLeavesAPlayableFile)
{
    ASSERT_EQ(recorder.start(options), std::nullopt);
    {
        const FileSizeLimit full(1'500'000);
        program.play(12);
        stop();
    }
    EXPECT_EQ(failures, 1);
    EXPECT_GE(probe(file(".mov")).duration, 1.9);
    EXPECT_EQ(decodingErrors(file(".mov")), "");
}

TEST_F(RecorderTest, ReportsTheWavFileAndAMovieThatCannotBeFinished)
{
    options.wav = true;
    ASSERT_EQ(recorder.start(options), std::nullopt);
    const FileSizeLimit full(20'000);
    program.play(1); // less than a fragment
    ASSERT_TRUE(waitUntil([&] { return failures == 1; }));
    stop();
    EXPECT_EQ(failures, 2);
}

} // namespace
} // namespace vellmore::test
