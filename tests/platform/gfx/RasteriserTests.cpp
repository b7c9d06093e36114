// The vector code against plain arithmetic, on every instruction set that this processor has.
#include "platform/gfx/ColorCube.h"
#include "platform/gfx/Effects.h"
#include "platform/gfx/Rasteriser.h"
#include "support/Pictures.h"

#include <hwy/targets.h>

#include <random>

namespace vellmore::gfx {
namespace {

using test::pixelAt;
using test::shows;

QImage noise(QSize size, bool opaque)
{
    std::mt19937 random(size.width());
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qPremultiply(static_cast<QRgb>(random()) | (opaque ? 0xFF000000 : 0)));
    }
    return image;
}

QRgb byChannel(auto value)
{
    QRgb pixel = 0;
    for (const int shift : {0, 8, 16, 24})
        pixel |= static_cast<QRgb>(std::lround(value([shift](QRgb of) { return static_cast<double>(of >> shift & 0xFF); })))
            << shift;
    return pixel;
}

void expectOnEveryInstructionSet(const Picture& picture, QSize size, int tolerance, auto expected)
{
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        const Frame frame = render(picture, size);
        hwy::SetSupportedTargetsForTest(0);
        for (int y = 0; y < size.height(); ++y) {
            for (int x = 0; x < size.width(); ++x)
                ASSERT_TRUE(shows(frame, x, y, expected(x, y), tolerance)) << hwy::TargetName(target) << " at " << x << ", " << y;
        }
    }
}

TEST(Rasteriser, ScalesBilinearlyBothWaysRound)
{
    const QImage image = noise({74, 22}, false);
    for (const QSize size : {QSize(74, 22), QSize(37, 11), QSize(53, 17), QSize(201, 40)}) {
        for (const bool mirror : {false, true}) {
            const Picture picture = Picture(image).stretchedTo({{}, size});
            expectOnEveryInstructionSet(mirror ? picture.mirrored() : picture, size, 2, [&](int column, int row) {
                const double x =
                    std::clamp(((mirror ? size.width() - 1 - column : column) + 0.5) * 74 / size.width() - 0.5, 0.0, 73.0);
                const double y = std::clamp((row + 0.5) * 22 / size.height() - 0.5, 0.0, 21.0);
                return byChannel([&](auto channel) {
                    const auto along = [&](double line) {
                        const auto* pixels = reinterpret_cast<const QRgb*>(image.constScanLine(int(line)));
                        return std::lerp(channel(pixels[int(x)]), channel(pixels[int(std::ceil(x))]), x - std::floor(x));
                    };
                    return std::lerp(along(y), along(std::ceil(y)), y - std::floor(y));
                });
            });
        }
    }
}

TEST(Rasteriser, BlendsAndMasksPremultipliedPixels)
{
    const QSize size(45, 9);
    const QImage below = noise(size, true).mirrored();
    const QImage top = noise(size, false);
    const QImage mask = top.mirrored(true, false);
    const Picture picture = Picture(top).masked(Picture(mask)).faded(0.75).over(Picture(below));
    expectOnEveryInstructionSet(picture, size, 2, [&](int x, int y) {
        const double weight = 0.75 * qAlpha(mask.pixel(x, y)) / 255;
        const QRgb pixel = reinterpret_cast<const QRgb*>(top.constScanLine(y))[x];
        return byChannel([&](auto channel) {
            return channel(pixel) * weight + channel(below.pixel(x, y)) * (1 - weight * qAlpha(pixel) / 255);
        });
    });

    const Frame frame = render(picture, size);
    EXPECT_TRUE(frame->opaque);
    for (int x = 0; x < size.width(); ++x)
        EXPECT_EQ(qAlpha(pixelAt(frame, x, 0)), 255);
}

TEST(Rasteriser, InterpolatesAColorCube)
{
    QImage image = noise({67, 30}, true);
    image.setPixel(0, 0, 0xFFFFFFFF);
    const auto cube = std::make_shared<ColorCube>([](Rgba c) { return Rgba{c.green, 1 - c.blue, c.red * c.red}; });
    expectOnEveryInstructionSet(Picture(image).graded(cube), image.size(), 1, [&](int x, int y) {
        const QRgb c = image.pixel(x, y);
        return qRgb(qGreen(c), 255 - qBlue(c), qRound(qRed(c) * qRed(c) / 255.0));
    });
}

TEST(Rasteriser, AveragesFineDetailWhenItShrinksALot)
{
    QImage stripes(1600, 16, QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x) {
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 4 == 0 ? 0xFFFFFFFF : 0xFF000000);
    }
    expectOnEveryInstructionSet(Picture(stripes).scaled(0.125), {200, 2}, 2, [](int, int) { return qRgb(64, 64, 64); });
}

TEST(Rasteriser, FadesOverlappingLayersAsOneAndRoundsCorners)
{
    const Picture both = Picture(Qt::red, {20, 0, 60, 100}).over({Qt::blue, {0, 0, 100, 100}});
    const Frame frame = render(both.rounded({0, 0, 100, 100}, 20).faded(0.5).scaled(2), {210, 200});
    EXPECT_FALSE(frame->opaque);
    EXPECT_TRUE(shows(frame, 100, 100, qRgba(128, 0, 0, 128), 1));
    EXPECT_TRUE(shows(frame, 190, 100, qRgba(0, 0, 128, 128), 1));
    EXPECT_TRUE(shows(frame, 13, 13, qRgba(0, 0, 128, 128), 1));
    for (const QPoint outside : {QPoint(10, 10), QPoint(189, 189), QPoint(205, 100)})
        EXPECT_TRUE(shows(frame, outside.x(), outside.y(), 0, 0));
}

TEST(Effects, BlurSpreadsAnEdgeByItsSigmaAndKeepsTheBorders)
{
    const Picture halves = Picture(Qt::white, {400, 0, 400, 200}).over({Qt::black, {0, 0, 800, 200}});
    const Frame frame = render(blurred(halves, 28), {800, 200});
    EXPECT_TRUE(shows(frame, 400, 100, qRgb(128, 128, 128)));
    EXPECT_TRUE(shows(frame, 428, 100, qRgb(215, 215, 215)));
    EXPECT_TRUE(shows(frame, 799, 0, 0xFFFFFFFF, 0));
}

} // namespace
} // namespace vellmore::gfx
