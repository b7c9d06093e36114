// The vector code against plain arithmetic, on every instruction set that this processor has.
#include "platform/gfx/ColorCube.h"
#include "platform/gfx/Effects.h"
#include "platform/gfx/Rasteriser.h"
#include "support/Pictures.h"

#include <hwy/targets.h>
#include <libyuv/scale_argb.h>

#include <cstring>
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

bool haveSamePixels(const Frame& a, const Frame& b)
{
    for (int y = 0; y < a->height(); ++y) {
        if (std::memcmp(a->row(y), b->row(y), static_cast<size_t>(a->width()) * 4) != 0)
            return false;
    }
    return a->size() == b->size();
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

TEST(Rasteriser, ScalesToTheSamePixelsAcrossTheWholeRow)
{
    // Fixed point as the row code does it: rows first, each rounded, then columns. Wide enough that most of a row is read
    // from the source rows themselves, and its end from a mixed copy.
    const QImage image = noise({301, 9}, false);
    const auto tap = [](double at, int length) {
        const auto position = static_cast<int>(std::clamp(at * length - 0.5, 0.0, length - 1.0) * 256 + 0.5);
        return std::pair{position / 256, position % 256};
    };
    const auto mix = [](QRgb a, QRgb b, int weight) {
        QRgb pixel = 0;
        for (const int shift : {0, 8, 16, 24}) {
            const int from = static_cast<int>(a >> shift & 0xFF);
            const int to = static_cast<int>(b >> shift & 0xFF);
            pixel |= static_cast<QRgb>((from * 256 + (to - from) * weight + 128) >> 8) << shift;
        }
        return pixel;
    };
    for (const QSize size : {QSize(151, 7), QSize(227, 5), QSize(290, 9)}) {
        for (const bool mirror : {false, true}) {
            const Picture picture = Picture(image).stretchedTo({{}, size});
            expectOnEveryInstructionSet(mirror ? picture.mirrored() : picture, size, 0, [&](int column, int row) {
                const double across = (column + 0.5) / size.width();
                const auto [x, xWeight] = tap(mirror ? 1 - across : across, image.width());
                const auto [y, yWeight] = tap((row + 0.5) / size.height(), image.height());
                const auto along = [&](int at) {
                    const auto* upper = reinterpret_cast<const QRgb*>(image.constScanLine(y));
                    const auto* lower = reinterpret_cast<const QRgb*>(image.constScanLine(std::min(y + 1, image.height() - 1)));
                    return mix(upper[at], lower[at], yWeight);
                };
                return mix(along(x), along(std::min(x + 1, image.width() - 1)), xWeight);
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

    const QColor veil(40, 0, 120, 90);
    const Picture veiled = Picture(veil, {3, 0, 40, 9}).faded(0.6).over(Picture(below));
    expectOnEveryInstructionSet(veiled, size, 2, [&](int x, int y) {
        const double weight = x >= 3 && x < 43 ? 0.6 * veil.alphaF() : 0;
        return byChannel([&](auto channel) {
            return channel(qPremultiply(veil.rgba())) * 0.6 * (weight > 0) + channel(below.pixel(x, y)) * (1 - weight);
        });
    });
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
    // A grade reads a lone copied layer directly, and must give what it gives over the layer's copy.
    const Picture alone = Picture(image).graded(cube);
    const Picture overAnother = Picture(image).over(Picture(Qt::transparent, {0, 0, 1, 1})).graded(cube);
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        EXPECT_TRUE(haveSamePixels(render(alone, image.size()), render(overAnother, image.size()))) << hwy::TargetName(target);
        hwy::SetSupportedTargetsForTest(0);
    }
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

Frame videoOf(const QImage& image)
{
    const auto frame = VideoFrame::make(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame->row(y), image.constScanLine(y), static_cast<size_t>(image.width()) * 4);
    frame->opaque = image.pixel(0, 0) >= 0xFF000000;
    return frame;
}

TEST(Rasteriser, DrawsWhatTwoPicturesShareOnceAndAlike)
{
    // The same screen and camera in both scenes of a fade; a copy of each, with the same pixels, stands in for them
    // in the picture that is drawn the long way.
    const QImage screen = noise({530, 310}, true);
    const QImage camera = noise({160, 90}, true);
    const auto cube = std::make_shared<ColorCube>([](Rgba c) { return Rgba{c.green, c.blue, c.red}; });
    const QRectF canvas(0, 0, 400, 420);
    const auto scene = [&](const Frame& shown, const Frame& filmed, const QColor& tint) {
        const Picture inset = Picture(filmed).graded(cube).stretchedTo({240, 250, 144, 81}).rounded({240, 250, 144, 81}, 12);
        return Picture(tint, {30, 40, 200, 60})
            .over(inset.over(Picture(shown).stretchedTo({0, 10, 400, 234}).over({Qt::black, canvas})));
    };
    const Frame shown = videoOf(screen);
    const Frame filmed = videoOf(camera);
    const Picture from = scene(shown, filmed, QColor(200, 0, 0, 128));
    const Picture shared = scene(shown, filmed, QColor(0, 0, 200, 100)).faded(0.4).over(from);
    const Picture apart = scene(videoOf(screen), videoOf(camera), QColor(0, 0, 200, 100)).faded(0.4).over(from);
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        EXPECT_TRUE(haveSamePixels(render(shared, {400, 420}), render(apart, {400, 420}))) << hwy::TargetName(target);
        hwy::SetSupportedTargetsForTest(0);
    }
}

TEST(Rasteriser, LeavesOutAFadeBetweenPicturesAlikeWhereNothingShowsThrough)
{
    const QRectF canvas(0, 0, 400, 420);
    const auto scene = [&](const Frame& shown, bool onBlack) {
        const Picture screen = Picture(shown).stretchedTo({0, 10, 400, 234});
        const Picture tinted = Picture(QColor(0, 0, 200, 100), {30, 40, 200, 60}).over(screen);
        return onBlack ? tinted.over({Qt::black, canvas}) : tinted;
    };
    // A picture alike drawn from copies of the frames is faded the long way.
    for (const bool opaque : {true, false}) {
        const QImage screen = noise({530, 310}, opaque);
        const Frame shown = videoOf(screen);
        const Picture still = scene(shown, opaque);
        const Frame faded = render(scene(shown, opaque).faded(0.4).over(still), {400, 420});
        const Frame longWay = render(scene(videoOf(screen), opaque).faded(0.4).over(still), {400, 420});
        EXPECT_TRUE(haveSamePixels(faded, opaque ? render(still, {400, 420}) : longWay)) << opaque;
        EXPECT_EQ(haveSamePixels(faded, longWay), !opaque) << opaque;
    }
}

TEST(Rasteriser, HalvesAVideoFrameInBandsAsInOnePiece)
{
    // Large enough to be halved by several threads, odd sides included. Even sides are halved by our own row code, which
    // rounds as libyuv does on this processor.
    for (const QSize size : {QSize(1000, 700), QSize(1001, 701), QSize(1998, 333)}) {
        const QImage image = noise(size, true);
        const Frame whole = videoOf(image);
        const auto half = VideoFrame::make((size.width() + 1) / 2, (size.height() + 1) / 2);
        libyuv::ARGBScale(whole->data(), whole->stride(), size.width(), size.height(), half->data(), half->stride(),
            half->width(), half->height(), libyuv::kFilterBox);
        half->opaque = true;
        const QSize shown = size * 0.45;
        const Frame expected = render(Picture(Frame(half)).stretchedTo({{}, shown}), shown);
        for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
            hwy::SetSupportedTargetsForTest(target);
            const Frame frame = videoOf(image); // its own, since a frame keeps its half
            EXPECT_TRUE(haveSamePixels(render(Picture(frame).stretchedTo({{}, shown}), shown), expected))
                << size.width() << "×" << size.height() << " " << hwy::TargetName(target);
            hwy::SetSupportedTargetsForTest(0);
        }
    }
}

TEST(Rasteriser, HalvesAFrameAsLibyuvDoesAndOnce)
{
    // A width that libyuv's vectors cover whole: it rounds the last columns of other rows apart.
    const QImage image = noise({72, 36}, false);
    const Frame frame = videoOf(image);
    const auto expected = VideoFrame::make(36, 18);
    libyuv::ARGBScale(
        frame->data(), frame->stride(), 72, 36, expected->data(), expected->stride(), 36, 18, libyuv::kFilterBilinear);
    for (const int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        EXPECT_TRUE(haveSamePixels(halved(videoOf(image)), expected)) << hwy::TargetName(target);
        hwy::SetSupportedTargetsForTest(0);
    }
    EXPECT_EQ(halved(frame), halved(frame));
}

TEST(RecentFrames, DrawsAgainWhateverChangesThePixels)
{
    const QSize size(64, 40);
    const auto video = [&](bool opaque) { return videoOf(noise(size, opaque)); };
    const Frame camera = video(true);
    const Picture still(noise({32, 20}, false));
    const auto cube = std::make_shared<ColorCube>([](Rgba c) { return Rgba{c.blue, c.green, c.red}; });
    const Picture mask(noise(size, false));
    const auto scene = [&](const Frame& frame, const Picture& top, double opacity, QPointF at, const Picture& maskedBy,
                           std::shared_ptr<const ColorCube> grade) {
        const Picture inset = Picture(frame).graded(std::move(grade)).masked(maskedBy).rounded({8, 8, 48, 24}, 6);
        return top.translated(at).faded(opacity).over(inset.over(Picture(Qt::darkCyan, {{}, size})));
    };
    const Picture shown = scene(camera, still, 0.6, {5, 7}, mask, cube);

    RecentFrames recent;
    const auto first = recent.render(shown, size);
    first->time = 10;
    const auto again = recent.render(scene(camera, still, 0.6, {5, 7}, mask, cube), size);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->serial(), first->serial());
    EXPECT_EQ(again->data(), first->data());
    EXPECT_EQ(again->time, 0);
    EXPECT_EQ(first->time, 10);
    // Work on the pixels, such as the encoders' conversion, is done once for both.
    const auto converted = first->derived(1, [] { return std::make_shared<int>(1); });
    EXPECT_EQ(again->derived(1, [] { return std::make_shared<int>(2); }), converted);

    const struct {
        const char* change;
        Picture picture;
        QSize size;
    } changes[] = {
        {"a new frame of the video", scene(video(true), still, 0.6, {5, 7}, mask, cube), size},
        {"another image alike", scene(camera, Picture(noise({32, 20}, false)), 0.6, {5, 7}, mask, cube), size},
        {"opacity", scene(camera, still, 0.5, {5, 7}, mask, cube), size},
        {"place", scene(camera, still, 0.6, {6, 7}, mask, cube), size},
        {"mask", scene(camera, still, 0.6, {5, 7}, mask.translated({1, 0}), cube), size},
        {"no mask", scene(camera, still, 0.6, {5, 7}, {}, cube), size},
        {"grade", scene(camera, still, 0.6, {5, 7}, mask, std::make_shared<ColorCube>(*cube)), size},
        {"size", shown, {64, 39}},
    };
    for (const auto& [change, picture, frameSize] : changes) {
        RecentFrames latest;
        const auto before = latest.render(shown, size);
        const auto frame = latest.render(picture, frameSize);
        EXPECT_NE(frame->data(), before->data()) << change;
        EXPECT_TRUE(haveSamePixels(frame, render(picture, frameSize))) << change;
    }
}

TEST(RecentFrames, PassesOnAnOpaqueFrameThatFillsThePictureAndDrawsTheRest)
{
    const QSize size(64, 40);
    const Frame camera = videoOf(noise(size, true));
    const Picture underneath(Qt::black, {{}, size});
    const Picture filled = Picture(camera).over(underneath);
    RecentFrames recent;
    const auto passed = recent.render(filled, size);
    EXPECT_EQ(passed->data(), camera->data());
    EXPECT_TRUE(passed->opaque);
    EXPECT_TRUE(haveSamePixels(passed, render(filled, size)));
    // Whoever gets it may set its time without touching the camera's.
    passed->time = 5;
    EXPECT_EQ(camera->time, 0);

    const struct {
        const char* change;
        Picture picture;
    } drawn[] = {
        {"a layer on top", Picture(Qt::red, {2, 2, 4, 4}).over(filled)},
        {"moved by a pixel", Picture(camera).translated({1, 0}).over(underneath)},
        {"scaled", Picture(camera).scaledAbout({32, 20}, 1.1).over(underneath)},
        {"mirrored", Picture(camera).mirrored().over(underneath)},
        {"faded", Picture(camera).faded(0.5).over(underneath)},
        {"with transparent pixels", Picture(videoOf(noise(size, false))).over(underneath)},
    };
    for (const auto& [change, picture] : drawn) {
        const auto frame = RecentFrames().render(picture, size);
        EXPECT_NE(frame->data(), camera->data()) << change;
        EXPECT_TRUE(haveSamePixels(frame, render(picture, size))) << change;
    }
    // Its callers may draw on what it gives them.
    EXPECT_NE(render(filled, size)->data(), camera->data());
}

TEST(RecentFrames, KeepsAMovingPictureForOneTickOnly)
{
    const QSize size(40, 30);
    const auto scene = [&] { return Picture(noise({20, 10}, false)).over(Picture(Qt::darkCyan, {{}, size})); };
    const Picture still = scene();
    RecentFrames recent;
    // What it still holds of a frame outlives the caller's copy, along with the work on it.
    const auto kept = [](const std::shared_ptr<VideoFrame>& frame) {
        return std::weak_ptr(frame->derived(1, [] { return std::make_shared<int>(1); }));
    };
    const std::uint64_t stillSerial = recent.render(still, size, 1)->serial();
    const auto drawStill = [&](std::int64_t tick) { EXPECT_EQ(recent.render(still, size, tick)->serial(), stillSerial) << tick; };
    std::vector<std::weak_ptr<const void>> moving;
    for (std::int64_t tick = 1; tick <= 4; ++tick) {
        // The still picture comes last in one tick, first in another.
        if (tick % 2 == 0)
            drawStill(tick);
        moving.push_back(kept(recent.render(scene(), size, tick)));
        if (tick % 2 != 0)
            drawStill(tick);
    }
    EXPECT_TRUE(moving[0].expired());
    EXPECT_TRUE(moving[1].expired());
    EXPECT_FALSE(moving[2].expired());
    EXPECT_FALSE(moving[3].expired());
}

TEST(RecentFrames, NeverMistakesANewImageForOneThatIsGone)
{
    RecentFrames recent;
    const QSize size(40, 30);
    for (const QColor color : {Qt::red, Qt::green, Qt::blue, Qt::white}) {
        // Each image is freed before the next is made, which may be given the same memory.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        EXPECT_TRUE(shows(recent.render(Picture(image), size), 20, 15, color.rgba(), 0)) << color.name().toStdString();
    }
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
