#include "base/Files.h"
#include "platform/gfx/ImageFile.h"
#include "support/Support.h"

#include <QtEndian>
#include <libheif/heif.h>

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

void writeHeic(const QImage& image, const QString& path)
{
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* pixels = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code, heif_error_Ok);
    heif_image_create(image.width(), image.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &pixels);
    heif_image_add_plane(pixels, heif_channel_interleaved, image.width(), image.height(), 8);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(pixels, heif_channel_interleaved, &stride);
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), 3 * image.width(), plane + y * stride);
    heif_context_encode_image(context, pixels, encoder, nullptr, nullptr);
    heif_context_write_to_file(context, qPrintable(path));
    heif_image_release(pixels);
    heif_encoder_release(encoder);
    heif_context_free(context);
}

TEST(ImageFile, ReadsEveryFormatByItsContent)
{
    const QDir folder(test::scratchFolder());
    for (const char* format : {"png", "jpeg", "webp", "tiff"})
        ASSERT_TRUE(flag().save(folder.filePath(format), format));
    test::run("ffmpeg", {"-v", "error", "-i", folder.filePath("png"), "-f", "gif", folder.filePath("gif")});
    writeHeic(flag(), folder.filePath("heic"));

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
