#include "platform/gfx/Effects.h"

#include "platform/gfx/Rasteriser.h"
#include "platform/gfx/RowKernels.h"

#include <QImage>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace vellmore::gfx {
namespace {

/// A blur this wide, in pixels, still hides its pixels when it is enlarged.
constexpr double workingSigma = 3.5;
/// A face is softened on a square of this side, whatever its size, so that the cost is bounded.
constexpr int softeningSide = 384;

/// OpenCV would otherwise start a thread per core and spin them after each of our small jobs.
[[maybe_unused]] const bool singleThreaded = (cv::setNumThreads(0), true);

cv::Mat view(VideoFrame& frame)
{
    return {frame.height(), frame.width(), CV_8UC4, frame.data(), static_cast<size_t>(frame.stride())};
}

cv::Mat view(QImage& image)
{
    const int type = image.depth() == 8 ? CV_8UC1 : CV_8UC4;
    return {image.height(), image.width(), type, image.bits(), static_cast<size_t>(image.bytesPerLine())};
}

void blurInPlace(cv::Mat pixels, double sigma, cv::BorderTypes border)
{
    if (sigma <= 2 * workingSigma) {
        cv::GaussianBlur(pixels, pixels, {}, sigma, sigma, border);
        return;
    }
    const auto reduced = [&](int side) { return std::max(1, cvRound(side * workingSigma / sigma)); };
    cv::Mat small;
    cv::resize(pixels, small, {reduced(pixels.cols), reduced(pixels.rows)}, 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(small, small, {}, workingSigma, workingSigma, border);
    cv::resize(small, pixels, pixels.size());
}

/// 255 on edges and 0 on even skin. `scale` is the size of the pixels against those of the camera.
void findEdges(const cv::Mat& pixels, double scale, cv::Mat& edges)
{
    constexpr double contrast = 2.2;
    constexpr double brightness = 0.12;
    constexpr double intensity = 14;
    constexpr double spread = 2;

    thread_local cv::Mat grey;
    cv::cvtColor(pixels, grey, cv::COLOR_BGRA2GRAY);
    grey.convertTo(grey, CV_8U, contrast, 255 * (0.5 - 0.5 * contrast + brightness));

    // Shrinking steepens gentle shading, which must not pass for an edge.
    const auto gain = static_cast<float>(intensity * std::min(scale, 1.0) / 255);
    edges.create(grey.size(), CV_8U);
    edges = 0;
    for (int y = 0; y + 1 < grey.rows; ++y) {
        const uchar* upper = grey.ptr(y);
        const uchar* lower = grey.ptr(y + 1);
        uchar* out = edges.ptr(y);
        for (int x = 0; x + 1 < grey.cols; ++x) {
            const int falling = upper[x] - lower[x + 1];
            const int rising = lower[x] - upper[x + 1];
            out[x] = static_cast<uchar>(std::min(static_cast<float>(falling * falling + rising * rising) * gain, 255.0F));
        }
    }
    const int side = 2 * std::clamp(cvRound(spread * scale), 1, 8) + 1;
    cv::dilate(edges, edges, cv::getStructuringElement(cv::MORPH_ELLIPSE, {side, side}));
    blurInPlace(edges, spread * scale, cv::BORDER_REPLICATE);
}

QImage tinted(const QImage& alpha, const QColor& color)
{
    std::array<QRgb, 256> shades{};
    for (int level = 0; level < std::ssize(shades); ++level)
        shades[level] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), color.alpha() * level / 255));
    QImage image(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* levels = alpha.constScanLine(y);
        std::transform(levels, levels + image.width(), reinterpret_cast<QRgb*>(image.scanLine(y)),
            [&](uchar level) { return shades[level]; });
    }
    return image;
}

/// Distances are kept in eighths of a pixel.
constexpr float distanceUnit = 8;

/// Lowers `distances` to the distance from the segment, as far as `reach` around it.
void approach(cv::Mat_<uint16_t>& distances, cv::Point2f from, cv::Point2f to, float reach)
{
    const cv::Point2f margin(reach, reach);
    const cv::Rect2f span(from, to);
    const cv::Rect box =
        cv::Rect(cv::Point(span.tl() - margin), cv::Point(span.br() + margin) + cv::Point(1, 1)) & cv::Rect({}, distances.size());
    const cv::Point2f along = to - from;
    const float perLength = 1 / std::max(along.dot(along), 1e-6F);
    for (int y = box.y; y < box.br().y; ++y) {
        uint16_t* row = distances[y];
        for (int x = box.x; x < box.br().x; ++x) {
            const cv::Point2f point = cv::Point2f(static_cast<float>(x) + 0.5F, static_cast<float>(y) + 0.5F) - from;
            const cv::Point2f away = point - along * std::clamp(point.dot(along) * perLength, 0.0F, 1.0F);
            row[x] = std::min(row[x], static_cast<uint16_t>(std::sqrt(away.dot(away)) * distanceUnit + 0.5F));
        }
    }
}

/// The pixel that `pens` leave at each distance from their line.
std::vector<uint32_t> profileOf(const std::vector<Pen>& pens, uint16_t farthest)
{
    std::vector<uint32_t> profile(farthest + 1U, 0);
    for (size_t step = 0; step < farthest; ++step) {
        for (const Pen& pen : pens) {
            const double coverage = std::clamp(pen.width / 2 + 0.5 - static_cast<double>(step) / distanceUnit, 0.0, 1.0);
            const uint32_t ink = qPremultiply(pen.color.rgba());
            row::blend(&profile[step], &ink, 1, static_cast<uint32_t>(std::lrint(coverage * row::one)));
        }
    }
    return profile;
}

} // namespace

Picture blurred(const Picture& picture, double sigma)
{
    if (picture.isEmpty())
        return {};
    const double scale = std::min(1.0, workingSigma / sigma);
    const QSize size = (picture.extent().size() * scale).toSize().expandedTo({1, 1});
    const auto frame = render(picture.stretchedTo(QRectF(QPointF(), size)), size);
    blurInPlace(view(*frame), sigma * scale, cv::BORDER_REPLICATE);
    return Picture(frame).stretchedTo(picture.extent());
}

Picture softened(const Picture& picture, const Softening& softening)
{
    const QPointF reach(softening.outerRadius, softening.outerRadius);
    const QRectF square(softening.centre - reach, softening.centre + reach);
    if (!isDrawable(square))
        return {};
    const double scale = softeningSide / square.width();
    const auto frame = render(picture.translated(-square.topLeft()).scaled(scale), {softeningSide, softeningSide});
    cv::Mat pixels = view(*frame);

    thread_local cv::Mat edges;
    findEdges(pixels, scale, edges);
    blurInPlace(pixels, softening.sigma * scale, cv::BORDER_REPLICATE);

    constexpr float radius = softeningSide / 2.0F;
    const auto falloff = static_cast<float>(1 / (radius - softening.innerRadius * scale));
    std::array<uint32_t, softeningSide> mask{};
    for (int y = 0; y < softeningSide; ++y) {
        const uchar* edge = edges.ptr(y);
        const float down = static_cast<float>(y) + 0.5F - radius;
        for (size_t x = 0; x < mask.size(); ++x) {
            const float across = static_cast<float>(x) + 0.5F - radius;
            const float inside = std::clamp((radius - std::sqrt(across * across + down * down)) * falloff, 0.0F, 1.0F);
            mask[x] = static_cast<uint32_t>(inside * static_cast<float>(255 - edge[x])) << 24;
        }
        row::applyMask(pixels.ptr<uint32_t>(y), mask.data(), softeningSide);
    }
    frame->opaque = false;
    return Picture(frame).stretchedTo(square).cropped(picture.extent()).faded(softening.opacity);
}

std::vector<Picture> stroked(
    const std::vector<std::vector<QPointF>>& lines, QSize size, const std::vector<std::vector<Pen>>& penSets)
{
    double widest = 0;
    for (const auto& pens : penSets)
        widest = std::max(widest, std::ranges::max(pens, {}, &Pen::width).width);
    const auto reach = static_cast<float>(std::min<double>(widest, size.height()) / 2 + 1);
    const auto farthest = static_cast<uint16_t>(reach * distanceUnit);

    thread_local cv::Mat_<uint16_t> distances;
    distances.create(size.height(), size.width());
    distances = farthest;
    const auto point = [](QPointF p) { return cv::Point2f(static_cast<float>(p.x()), static_cast<float>(p.y())); };
    for (const auto& line : lines) {
        for (size_t i = 0; i < line.size(); ++i)
            approach(distances, point(line[i > 0 ? i - 1 : 0]), point(line[i]), reach);
    }

    std::vector<Picture> pictures;
    for (const auto& pens : penSets) {
        const std::vector<uint32_t> profile = profileOf(pens, farthest);
        const auto frame = VideoFrame::make(size.width(), size.height());
        frame->opaque = false;
        cv::Mat pixels = view(*frame);
        for (int y = 0; y < size.height(); ++y)
            std::transform(
                distances[y], distances[y] + size.width(), pixels.ptr<uint32_t>(y), [&](uint16_t d) { return profile[d]; });
        pictures.emplace_back(frame);
    }
    return pictures;
}

QImage outlineOf(const QImage& image, const QColor& color, double reach)
{
    QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    // The cost grows with the disc's area, and a real outline is a few pixels thick.
    const double radius = std::min(reach, 24.0);
    const int middle = cvCeil(radius);
    cv::Mat_<uchar> disc(2 * middle + 1, 2 * middle + 1);
    for (int y = 0; y < disc.rows; ++y) {
        for (int x = 0; x < disc.cols; ++x)
            disc(y, x) = std::hypot(x - middle, y - middle) <= radius + 0.25;
    }
    cv::dilate(view(alpha), view(alpha), disc);
    return tinted(alpha, color);
}

QImage shadowOf(const QImage& image, const QColor& color, double sigma)
{
    QImage alpha = image.convertToFormat(QImage::Format_Alpha8);
    blurInPlace(view(alpha), sigma, cv::BORDER_CONSTANT);
    return tinted(alpha, color);
}

} // namespace vellmore::gfx
