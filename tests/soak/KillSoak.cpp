// The program is killed at a random moment, from its launch to well into a recording, while its settings keep changing. Each
// run starts from what the one before left.
#include "base/AppPaths.h"
#include "model/SettingsStore.h"
#include "soak/Clapper.h"
#include "support/MediaProbe.h"
#include "support/studio/Studio.h"

#include <QRandomGenerator>

#include <csignal>

namespace vellmore::test {
namespace {

constexpr double latestKill = 9;
// A movie is written a key-frame interval at a time, and the encoder holds some pictures back.
constexpr double mostSecondsLost = 4;

// Gives how long it had been recording by then.
double recordUntilKilled()
{
    QRandomGenerator& random = *QRandomGenerator::global();
    ChildProcess studio(Studio::program(), {});
    const double killTime = hostSeconds() + random.bounded(latestKill);
    // From a thread, so that the moment owes nothing to the requests below.
    const std::jthread killer([killTime, pid = pid_t(studio.pid())] {
        std::this_thread::sleep_for(std::chrono::duration<double>(killTime - hostSeconds()));
        kill(pid, SIGKILL);
    });
    std::optional<double> recordingSince;
    while (hostSeconds() < killTime) {
        if (recordingSince)
            Studio::request(random.bounded(2) ? "score/home" : "scene/" + QString::number(1 + random.bounded(2)));
        else if (Studio::request("record").text == "ok")
            recordingSince = hostSeconds();
        else
            EXPECT_TRUE(studio.isRunning() || hostSeconds() >= killTime) << studio.errors().toStdString();
        runFor(random.bounded(recordingSince ? 1.0 : 0.1));
    }
    studio.wait();
    return recordingSince ? killTime - *recordingSince : 0;
}

bool settingsAreWhole(const AppSettings& original)
{
    const std::optional<AppSettings> stored = SettingsStore::load(AppPaths::support() + "/settings.json");
    const auto isKept = [&](const StudioScene& scene) { return std::ranges::count(stored->scenes, scene) == 1; };
    return stored && std::ranges::all_of(original.scenes, isKept) && stored->remoteToken == original.remoteToken
        && QDir(AppPaths::support()).entryList({"*illisible*"}).isEmpty()
        && std::ranges::all_of(SettingsStore::history(), [](const auto& copy) { return bool(SettingsStore::load(copy.path)); });
}

} // namespace

TEST(Kills, LeaveReadableSettingsAndPlayableRecordings)
{
    const ClapperCamera camera(30);
    const ClapperMicrophone microphone;
    AppSettings settings = Studio::plainSettings();
    settings.scenes.push_back(StudioScene::pause());
    settings.micSource = ClapperMicrophone::name;
    ASSERT_TRUE(SettingsStore::save(settings));

    const int kills = qEnvironmentVariable("SOAK_KILLS", "50").toInt();
    int wholeSettings = 0, movies = 0, playable = 0, empty = 0;
    double worstLoss = 0;
    for (int count = 0; count < kills; ++count) {
        const double recorded = recordUntilKilled();
        SCOPED_TRACE(QString("kill %1, after %2 s of recording").arg(count + 1).arg(recorded));
        wholeSettings += settingsAreWhole(settings);
        double kept = 0;
        for (const QString& movie : Studio::movies("*")) {
            // A movie only takes its name with its first fragment: one that holds nothing no decoder could start on.
            const bool holdsNothing = packetsOf(movie).empty() && packetsOf(movie, "a:0").empty();
            const QString errors = decodingErrors(movie);
            EXPECT_EQ(errors, "") << QFileInfo(movie).size() << " bytes";
            kept = errors.isEmpty() ? probe(movie).duration : 0;
            ++movies;
            playable += errors.isEmpty();
            empty += holdsNothing;
            QFile::remove(movie);
        }
        worstLoss = std::max(worstLoss, recorded - kept);
    }
    std::printf("%d kills: settings readable after %d; %d recordings, %d playable, %d empty; at worst the last "
                "%.1f s lost\n",
        kills, wholeSettings, movies, playable, empty, worstLoss);
    EXPECT_EQ(wholeSettings, kills);
    EXPECT_EQ(playable, movies);
    EXPECT_LT(worstLoss, mostSecondsLost);
}

} // namespace vellmore::test
