// What depends on finding a person, a face or a hand: the real models, on photographs.
#include "CompositorFixture.h"
#include "compositor/PersonAnalysis.h"

namespace vellmore::test {
namespace {

constexpr QSize cameraSize(1920, 1080);

/// Her face is centred on (left + 470, 255), and about 210 pixels wide.
Frame portrait(double left)
{
    return photograph("astronaut.jpg", {left, 0, 1080, 1080}, cameraSize);
}

/// How much neighbouring pixels differ, on average.
double detailIn(const Frame& frame, const QRect& area)
{
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            sum += std::abs(qGreen(pixelAt(frame, x, y)) - qGreen(pixelAt(frame, x + 2, y)));
    }
    return sum / area.width() / area.height();
}

class Person : public CompositorFixture {
protected:
    Person()
    {
        scene.showCamera = true;
        inputs.camera = portrait(420);
    }
};

TEST_F(Person, TheBackgroundIsRemovedOrBlurredAndThePersonKept)
{
    const QRect face(820, 190, 140, 140);
    const QRect shuttle(1200, 100, 180, 250);
    compositor.setLooks({.background = CameraBackground::remove}, {}, {});
    EXPECT_EQ(detailIn(drawn(), shuttle), detailIn(inputs.camera, shuttle)) << "untouched until there is a mask";
    ASSERT_TRUE(waitUntil([&] { return pixelAt(drawn(), 1300, 200) == background; }));
    EXPECT_TRUE(shows(drawn(), 1800, 500, background, 0));
    EXPECT_TRUE(shows(drawn(), 890, 255, pixelAt(inputs.camera, 890, 255), 1));

    compositor.setLooks({.background = CameraBackground::blur}, {}, {});
    EXPECT_LT(detailIn(drawn(), shuttle), 0.5 * detailIn(inputs.camera, shuttle));
    EXPECT_NEAR(detailIn(drawn(), face), detailIn(inputs.camera, face), 0.1);

    compositor.setLooks({.keyEnabled = true, .background = CameraBackground::remove}, {}, {});
    EXPECT_TRUE(shows(drawn(), 1800, 500, pixelAt(inputs.camera, 1800, 500), 1)) << "the key replaces the cut-out";
}

TEST_F(Person, SmoothingSoftensSkinAndSparesTheEyesAndTheRest)
{
    const QRect forehead(865, 165, 50, 20);
    const QRect eye(835, 205, 35, 16);
    const QRect suit(700, 700, 200, 100);
    compositor.setLooks({.smoothing = 2}, {}, {});
    ASSERT_TRUE(waitUntil([&] { return detailIn(drawn(), forehead) < 0.8 * detailIn(inputs.camera, forehead); }));
    EXPECT_GT(detailIn(drawn(), eye), 0.75 * detailIn(inputs.camera, eye));
    EXPECT_EQ(detailIn(drawn(), suit), detailIn(inputs.camera, suit));
}

TEST_F(Person, FramingJumpsToTheFirstFaceThenGlidesAndHoldsWhenItIsLost)
{
    // In a box of half the canvas, the camera's pixels keep their size; a blue line shows how far they have moved.
    scene.cameraBox = {0, 0, 0.5, 1};
    const auto film = [&](const Frame& frame) {
        inputs.camera = gfx::render(gfx::Picture(blue, {959, 1070, 2, 10}).over(gfx::Picture(frame)), cameraSize);
    };
    const auto line = [&] { return boundsOf(drawn(), blue).left() + 1; };
    film(portrait(200));
    EXPECT_EQ(line(), 480);

    compositor.setAutoFrameSlots({0});
    ASSERT_TRUE(waitUntil([&] { return line() != 480; }));
    EXPECT_NEAR(line(), 480 + 960 - 670, 20);
    const int first = line();

    compositor.setLooks({.mirror = true}, {}, {});
    EXPECT_NEAR(line(), first - 0.06 * 2 * (first - 480), 2);
    compositor.setAutoFrameSlots({});
    compositor.setAutoFrameSlots({0});
    EXPECT_NEAR(line(), 960 - first, 2);

    film(plain(black, cameraSize));
    runFor(0.5);
    EXPECT_NEAR(line(), 960 - first, 2);

    film(portrait(-250));
    EXPECT_TRUE(waitUntil([&] { return pixelAt(drawn(), 0, 1075) == blue; }, 120)) << "it stops at the picture's edge";
    EXPECT_NE(pixelAt(drawn(), 959, 500), background);
}

TEST(FaceLocator, ChoosesTheWidestFaceAndForgetsOneThatLeft)
{
    const Frame pair = gfx::render(gfx::Picture(portrait(0)).scaled(0.6).over(gfx::Picture(portrait(900))), cameraSize);
    FaceLocator faces;
    std::optional<QRectF> face;
    ASSERT_TRUE(waitUntil([&] { return (face = faces.face(1, pair)).has_value(); }));
    EXPECT_NEAR(face->center().x(), 1370.0 / 1920, 0.02);
    EXPECT_NEAR(face->center().y(), 255.0 / 1080, 0.03);
    EXPECT_FALSE(faces.face(0, pair));
    EXPECT_TRUE(waitUntil([&, empty = plain(black)] { return !faces.face(1, empty); }));
}

Frame openHand()
{
    return photograph("hand.jpg", {320, 120, 640, 480}, {1280, 720});
}

TEST(HandModel, FindsTheFingertipsAndKeepsFollowingThem)
{
    vision::HandModel model;
    for (int frame = 0; frame < 4; ++frame) {
        const auto hand = model.pose(*openHand());
        ASSERT_TRUE(hand);
        const std::pair<vision::Joint, QPointF> tips[] = {{hand->index.tip, {480, 138}}, {hand->middle.tip, {535, 256}},
            {hand->ring.tip, {515, 322}}, {hand->little.tip, {430, 435}}};
        for (const auto& [tip, inPhoto] : tips)
            EXPECT_LT(QLineF({tip.position.x() * 1280 - 320, tip.position.y() * 720 - 120}, inPhoto).length(), 35);
    }
    EXPECT_FALSE(model.pose(*plain(black)));
}

/// A hand whose index fingertip is at `tip`; `extended` has a letter for each outstretched finger.
vision::HandPose hand(QPointF tip, const QString& extended = "i")
{
    const auto finger = [&](QChar name) {
        return vision::HandPose::Finger{
            {tip + QPointF(0, extended.contains(name) ? 0 : 0.15), 0.9}, {tip + QPointF(0, 0.1), 0.9}};
    };
    return {{tip + QPointF(0, 0.3), 0.9}, finger('i'), finger('m'), finger('r'), finger('l')};
}

class Drawing : public CompositorFixture {
protected:
    /// Around the white core of the strokes.
    QRect strokes()
    {
        const auto isCore = [](QRgb pixel) { return qRed(pixel) > 150; };
        return boundsOf(gfx::render(pen.image({0, 0, 800, 800}), {800, 800}), isCore).adjusted(1, 1, -1, -1);
    }

    AirDrawing& pen = compositor.airDrawing;
};

TEST_F(Drawing, OnlyAPointingFingerDrawsAndItsPathIsSmoothed)
{
    vision::HandPose unsure = hand({0.5, 0.5});
    unsure.index.tip.confidence = 0.4;
    for (const auto& pose : {unsure, hand({0.5, 0.5}, "im"), hand({0.5, 0.5}, "l"), hand({0.5, 0.5}, "imrl")})
        pen.observe(pose);
    EXPECT_TRUE(pen.image({0, 0, 800, 800}).isEmpty());

    pen.observe(hand({0.25, 0.25}, "il"));
    EXPECT_LE((strokes().center() - QPoint(200, 200)).manhattanLength(), 2) << "a dot";
    pen.observe(hand({0.75, 0.25}));
    EXPECT_NEAR(strokes().right(), 200 + 0.55 * 400, 2);

    pen.observe(std::nullopt);
    pen.observe(hand({0.75, 0.75}));
    EXPECT_NEAR(strokes().bottom(), 600, 2);
    EXPECT_TRUE(shows(gfx::render(pen.image({0, 0, 800, 800}), {800, 800}), 510, 400, 0, 0)) << "no line between two strokes";
}

TEST_F(Drawing, StrokesGoWithAnOpenHandHeldUpOrWithAge)
{
    const auto holdOpen = [&](double seconds) {
        pen.observe(hand({0.25, 0.25}));
        pen.observe(hand({0.5, 0.5}, "imrl"));
        now += seconds;
        pen.observe(hand({0.5, 0.5}, "imrl"));
        return pen.image({0, 0, 800, 800}).isEmpty();
    };
    EXPECT_FALSE(holdOpen(0.5));
    EXPECT_FALSE(holdOpen(0.5));
    EXPECT_TRUE(holdOpen(0.7));

    pen.setStyle({.fade = 3});
    pen.observe(hand({0.25, 0.25}));
    now += 2;
    pen.observe(hand({0.75, 0.25}));
    now += 2;
    EXPECT_NEAR(strokes().left(), 420, 2);
    now += 2;
    EXPECT_TRUE(pen.image({0, 0, 800, 800}).isEmpty());
}

TEST_F(Drawing, ShowsOnALiveCameraWhereARealOpenHandErasesIt)
{
    scene.showDrawing = scene.showCamera3 = true;
    scene.camera3Box = {0.5, 0.5, 0.5, 0.5};
    inputs.camera3 = plain(black);
    compositor.setLooks({}, {}, {.saturation = 0, .mirror = true});
    pen.setStyle({.colorHex = "#00FF00", .width = 0.05});
    pen.observe(hand({0.25, 0.25}));
    EXPECT_LE((boundsOf(drawn(), green).center() - QPoint(1680, 675)).manhattanLength(), 3) << "mirrored, but not graded";

    EXPECT_TRUE(waitUntil([&] {
        now += 0.1;
        inputs.camera3 = openHand();
        return boundsOf(drawn(), green).isEmpty();
    }));
}

} // namespace
} // namespace vellmore::test
