#include "platform/archive/Zip.h"

#include "support/Support.h"

#include <QtEndian>

namespace vellmore {
namespace {

class Zip : public testing::Test {
protected:
    // Changes the size that the only entry declares, in the archive's directory.
    void forgeSize(quint32 size)
    {
        QByteArray bytes = readFile(archive).value();
        qToLittleEndian(size, bytes.data() + bytes.lastIndexOf("PK\x01\x02") + 24);
        writeFileAtomically(archive, bytes);
    }

    const QString folder = test::scratchFolder();
    const QString archive = test::scratchFolder() + "/test.zip";
};

TEST_F(Zip, WritesWhatUnzipAndItselfCanRead)
{
    QDir(folder).mkdir("deep");
    writeFileAtomically(folder + "/deep/e\u0301té.txt", "summer");
    std::vector<ZipItem> items = zipItemsOfFolder(folder, "top", false);
    items.push_back({.name = "big", .bytes = QByteArray(1'000'000, 'x')});
    ASSERT_EQ(writeZip(archive, items), std::nullopt);
    EXPECT_EQ(test::run("unzip", {"-p", archive, "top/deep/*"}), "summer");

    const ZipReader reader = ZipReader::open(archive).value();
    const QString out = test::scratchFolder();
    EXPECT_TRUE(reader.extractAll(out, 1'000'005));
    EXPECT_TRUE(QDir(out).isEmpty());
    EXPECT_FALSE(reader.extractAll(out, 1'000'006));
    EXPECT_EQ(readFile(out + "/top/deep/été.txt"), "summer");
    EXPECT_EQ(reader.read(1, 1'000'000), items[1].bytes);
    EXPECT_FALSE(reader.read(1, 999'999));
}

TEST_F(Zip, AFailedWriteLeavesThePreviousFile)
{
    writeFileAtomically(archive, "previous");
    EXPECT_TRUE(writeZip(archive, {{.name = "a", .bytes = "a"}, {.name = "b", .sourceFile = folder}}));
    EXPECT_EQ(readFile(archive), "previous");
    EXPECT_EQ(QFileInfo(archive).dir().entryList(QDir::Files).size(), 1);
}

TEST_F(Zip, UnpacksNothingOfAnArchiveThatReachesOutside)
{
    writeZip(archive, {{.name = "fine", .bytes = "a"}, {.name = "a/../../escaped", .bytes = "b"}});
    EXPECT_TRUE(ZipReader::open(archive)->extractAll(folder, 100));
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST_F(Zip, AnEntryThatLiesAboutItsSizeIsDamaged)
{
    for (const quint32 declared : {10u, 2'000'000u}) {
        writeZip(archive, {{.name = "bomb", .bytes = QByteArray(1'000'000, 0)}});
        forgeSize(declared);
        EXPECT_TRUE(ZipReader::open(archive)->extract(0, folder + "/bomb").value().damaged);
        EXPECT_TRUE(QDir(folder).isEmpty());
    }
}

} // namespace
} // namespace vellmore
