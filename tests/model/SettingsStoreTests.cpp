#include "model/SettingsStore.h"

#include "base/AppPaths.h"
#include "base/Files.h"
#include "base/Log.h"
#include "support/Support.h"

namespace vellmore {
namespace {

class SettingsStoreTest : public testing::Test {
    void SetUp() override
    {
        QDir(AppPaths::support()).removeRecursively();
        QDir().mkpath(AppPaths::support());
    }
};

bool isPrivate(const QString& path)
{
    return !QFile::permissions(path).testAnyFlags(QFile::ReadGroup | QFile::ReadOther);
}

QFileInfoList rescuedFiles()
{
    return QDir(AppPaths::support()).entryInfoList({"*illisible*"});
}

TEST_F(SettingsStoreTest, SavesPrivatelyAndLoadsBack)
{
    AppSettings settings = SettingsStore::load();
    EXPECT_FALSE(settings.onboardingDone);
    settings.remoteToken = "secret";
    ASSERT_TRUE(SettingsStore::save(settings));
    EXPECT_TRUE(isPrivate(AppPaths::settingsFile()));
    EXPECT_EQ(SettingsStore::load().scenes, settings.scenes);
    EXPECT_EQ(SettingsStore::load(AppPaths::settingsFile())->remoteToken, "secret");
    EXPECT_FALSE(SettingsStore::load(AppPaths::support() + "/absent.json"));
    EXPECT_TRUE(rescuedFiles().empty());
}

TEST_F(SettingsStoreTest, AFailedSaveIsLoggedAndKeepsThePreviousFile)
{
    AppSettings settings;
    SettingsStore::save(settings);
    settings.micGainDB = INFINITY;
    EXPECT_FALSE(SettingsStore::save(settings));
    EXPECT_EQ(SettingsStore::load().scenes, settings.scenes);
    flushLogs();
    EXPECT_TRUE(readFile(AppPaths::support() + "/settings-debug.log").value().contains("not saved"));
}

TEST_F(SettingsStoreTest, WhatCannotBeReadIsCopiedAsideBeforeASaveDestroysIt)
{
    for (const QByteArray damaged : {R"({"scenes":[{"id":)", R"({"fps":60,"scenes":[{"name":"mine"}]})"}) {
        writeFileAtomically(AppPaths::settingsFile(), damaged);
        SettingsStore::load();
        SettingsStore::save(SettingsStore::load());
        ASSERT_EQ(rescuedFiles().size(), 1);
        const QString copy = rescuedFiles().first().filePath();
        EXPECT_EQ(readFile(copy), damaged);
        EXPECT_TRUE(isPrivate(copy));
        QFile::remove(copy);
    }
}

TEST_F(SettingsStoreTest, TellsWhereAPartlyReadFileWasKeptAndKeepsTheFiveNewestCopies)
{
    SettingsStore::save(AppSettings());
    EXPECT_FALSE(SettingsStore::open().setAside);

    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-1);
    for (int damage = 0; damage < 7; ++damage) {
        const QByteArray damaged = R"({"fps":60,"liveTitle":)" + QByteArray::number(damage) + "}";
        writeFileAtomically(AppPaths::settingsFile(), damaged);
        const SettingsStore::Opened opened = SettingsStore::open();
        EXPECT_EQ(opened.settings.fps, 60);
        ASSERT_TRUE(opened.setAside);
        EXPECT_EQ(readFile(*opened.setAside), damaged);
        EXPECT_TRUE(isPrivate(*opened.setAside));
        QFile copy(*opened.setAside);
        copy.open(QIODevice::ReadWrite);
        copy.setFileTime(longAgo.addSecs(damage), QFileDevice::FileModificationTime);
    }
    QStringList kept;
    for (const QFileInfo& copy : rescuedFiles())
        kept << readFile(copy.filePath()).value_or("");
    kept.sort();
    EXPECT_EQ(kept,
        (QStringList{R"({"fps":60,"liveTitle":2})", R"({"fps":60,"liveTitle":3})", R"({"fps":60,"liveTitle":4})",
            R"({"fps":60,"liveTitle":5})", R"({"fps":60,"liveTitle":6})"}));

    writeFileAtomically(AppPaths::settingsFile(), "[1]");
    const QString kind = SettingsStore::open().setAside.value_or("");
    EXPECT_TRUE(kind.contains("settings.json.illisible-") && kind.endsWith(".bak")) << kind;
}

TEST_F(SettingsStoreTest, KeepsTheFirstStateOfEachOfTheLast21Days)
{
    const QDate first(2024, 3, 1);
    SettingsStore::snapshotDaily(first);
    EXPECT_TRUE(SettingsStore::history().empty());

    const QString foreign = SettingsStore::historyFolder() + "/notes.JSON";
    writeFileAtomically(foreign, "mine");
    for (int day = 0; day < 23; ++day) {
        for (const char* state : {"morning", "evening"}) {
            writeFileAtomically(AppPaths::settingsFile(), state);
            SettingsStore::snapshotDaily(first.addDays(day));
        }
    }
    const auto history = SettingsStore::history();
    ASSERT_EQ(history.size(), 21u);
    EXPECT_TRUE(history.front().path.endsWith("/Historique des réglages/réglages 2024-03-23.json"));
    EXPECT_TRUE(history.back().path.endsWith("2024-03-03.json"));
    EXPECT_EQ(readFile(history.front().path), "morning");
    EXPECT_TRUE(isPrivate(history.front().path));
    EXPECT_TRUE(QFile::exists(foreign));
}

} // namespace
} // namespace vellmore
