#include "platform/gfx/ImageFile.h"

#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <libheif/heif.h>

#include <memory>

namespace vellmore::gfx {
namespace {

/// Enough for the largest output, 3840 pixels.
constexpr int longestSide = 4096;
/// A 64-megapixel photograph passes. The header is checked before any pixel is allocated.
constexpr qint64 mostPixels = 8192 * 8192;
constexpr int mostMegabytes = 512;

bool isReasonable(QSize size)
{
    return !size.isEmpty() && qint64(size.width()) * size.height() <= mostPixels;
}

QImage readWithQt(const QString& path)
{
    [[maybe_unused]] static const bool raised = (QImageReader::setAllocationLimit(mostMegabytes), true);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    return isReasonable(reader.size()) ? reader.read() : QImage();
}

/// libheif applies the file's rotation itself.
QImage readHeif(const QString& path)
{
    const std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code != heif_error_Ok)
        return {};

    heif_image_handle* primary = nullptr;
    heif_context_get_primary_image_handle(context.get(), &primary);
    const std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(primary, heif_image_handle_release);
    if (!handle || !isReasonable({heif_image_handle_get_width(primary), heif_image_handle_get_height(primary)}))
        return {};

    heif_image* decoded = nullptr;
    heif_decode_image(primary, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    const std::unique_ptr<heif_image, decltype(&heif_image_release)> image(decoded, heif_image_release);
    int stride = 0;
    const uint8_t* pixels = image ? heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride) : nullptr;
    if (!pixels)
        return {};
    QImage result = QImage(pixels, heif_image_get_width(decoded, heif_channel_interleaved),
        heif_image_get_height(decoded, heif_channel_interleaved), stride, QImage::Format_RGBA8888)
                        .copy();

    QByteArray profile(static_cast<qsizetype>(heif_image_handle_get_raw_color_profile_size(primary)), '\0');
    if (!profile.isEmpty() && heif_image_handle_get_raw_color_profile(primary, profile.data()).code == heif_error_Ok)
        result.setColorSpace(QColorSpace::fromIccProfile(profile));
    return result;
}

} // namespace

QImage readImage(const QString& path)
{
    QImage image = readWithQt(path);
    if (image.isNull())
        image = readHeif(path);
    if (std::max(image.width(), image.height()) > longestSide) {
        const QSize size = image.size().scaled(longestSide, longestSide, Qt::KeepAspectRatio).expandedTo({1, 1});
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    image.convertTo(QImage::Format_ARGB32);
    if (image.colorSpace().isValid())
        image.convertToColorSpace(QColorSpace::SRgb);
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

} // namespace vellmore::gfx
