#include "base/Files.h"
#include "platform/gfx/ImageFile.h"
#include "support/Support.h"

#include <QtEndian>

namespace vellmore::gfx {
namespace {

/// Red on the left, blue on the right.
QImage flag()
{
    QImage image(128, 64, QImage::Format_RGB888);
    image.fill(Qt::red);
    QPainter(&image).fillRect(64, 0, 64, 64, Qt::blue);
    return image;
}

TEST(ImageFile, ReadsEveryFormatByItsContent)
{
    const QDir folder(test::scratchFolder());
    for (const char* format : {"png", "jpeg", "webp", "tiff"})
        ASSERT_TRUE(flag().save(folder.filePath(format), format));
    test::run("ffmpeg", {"-v", "error", "-i", folder.filePath("png"), "-f", "gif", folder.filePath("gif")});
    ASSERT_TRUE(QFile::copy(test::sourcePath("tests/platform/gfx/flag.heic"), folder.filePath("heic")));

    for (const char* format : {"png", "jpeg", "webp", "tiff", "gif", "heic"}) {
        const QImage image = readImage(folder.filePath(format));
        ASSERT_EQ(image.size(), QSize(128, 64)) << format;
        EXPECT_GT(qRed(image.pixel(20, 30)), 220) << format;
        EXPECT_GT(qBlue(image.pixel(100, 30)), 220) << format;
    }
}

TEST(ImageFile, TurnsAPhotographUpright)
{
    const QString path = test::scratchFolder() + "/photo.jpg";
    ASSERT_TRUE(flag().save(path));
    const QByteArray quarterTurn =
        QByteArray::fromHex("ffe1 0022 457869660000 4d4d002a00000008 0001 0112 0003 00000001 00060000 00000000");
    ASSERT_FALSE(writeFileAtomically(path, readFile(path)->insert(2, quarterTurn)));

    const QImage image = readImage(path);
    ASSERT_EQ(image.size(), QSize(64, 128));
    EXPECT_GT(qRed(image.pixel(30, 20)), 220);
}

TEST(ImageFile, ReducesLargeImagesAndRefusesBrokenOrGiganticOnes)
{
    const QDir folder(test::scratchFolder());
    ASSERT_TRUE(flag().scaled(8192, 64).save(folder.filePath("wide.png")));
    EXPECT_EQ(readImage(folder.filePath("wide.png")).size(), QSize(4096, 32));

    ASSERT_TRUE(flag().save(folder.filePath("small.bmp")));
    QByteArray gigantic = *readFile(folder.filePath("small.bmp"));
    for (const int side : {18, 22})
        qToLittleEndian<qint32>(11000, gigantic.data() + side);
    for (const QByteArray& bytes :
        {gigantic, readFile(folder.filePath("wide.png"))->left(60), QByteArray("no image"), QByteArray()}) {
        ASSERT_FALSE(writeFileAtomically(folder.filePath("bad"), bytes));
        EXPECT_TRUE(readImage(folder.filePath("bad")).isNull());
    }
    EXPECT_TRUE(readImage(folder.filePath("missing")).isNull());
}

} // namespace
} // namespace vellmore::gfx
