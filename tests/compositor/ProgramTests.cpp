// What the program adds to a scene: transitions, the alert and the captions.
#include "CompositorFixture.h"

namespace vellmore::test {
namespace {

class Program : public CompositorFixture {
protected:
    Program()
    {
        inputs.camera = plain(red);
        inputs.camera2 = plain(blue);
        compositor.setProgram(cameraScene(0), true);
    }

    void startTransition(TransitionStyle style, double duration = 2)
    {
        compositor.setProgram(cameraScene(0), false);
        compositor.setTransition(style, duration);
        compositor.setProgram(cameraScene(1), true);
    }
};

TEST_F(Program, TransitionsMixTheOldSceneWithTheNew)
{
    struct Case {
        TransitionStyle style;
        double elapsed;
        double x;
        QRgb color;
    };
    using enum TransitionStyle;
    // A quarter of the time is eased to 0.15625 of the way.
    const Case cases[] = {{cut, 0, 0.5, blue}, {fade, 0, 0.5, red}, {fade, 0.5, 0.5, qRgb(215, 0, 40)},
        {fade, 1, 0.5, qRgb(128, 0, 128)}, {fade, 2, 0.5, blue}, {fadeBlack, 0.5, 0.5, qRgb(175, 0, 0)},
        {fadeBlack, 1, 0.5, black}, {fadeBlack, 1.5, 0.5, qRgb(0, 0, 175)}, {slide, 0.5, 0.84, red}, {slide, 0.5, 0.85, blue},
        {wipe, 0.5, 0.15, blue}, {wipe, 0.5, 0.16, red}, {wipe, 1, 0.5, qRgb(255, 89, 89)}, {zoom, 1, 0.5, qRgb(128, 0, 128)},
        {stinger, 0.49, 0.5, red}, {stinger, 0.5, 0.5, blue}};
    for (const Case& each : cases) {
        now = std::ceil(now);
        startTransition(each.style);
        now += each.elapsed;
        for (const CanvasFormat format : {horizontal, vertical}) {
            EXPECT_TRUE(shows(program(format), int(each.x * canvasSize(format).width()), 500, each.color, 1))
                << rawValue(each.style) << " after " << each.elapsed;
        }
    }
}

TEST_F(Program, TheOldSceneZoomsAboutTheCentre)
{
    StudioScene half = cameraScene(0);
    half.horizontal.cameraBox = {0.25, 0.25, 0.5, 0.5};
    compositor.setProgram(half, false);
    compositor.setTransition(TransitionStyle::zoom, 2);
    compositor.setProgram(cameraScene(1), true);
    now += 1;
    EXPECT_EQ(boundsOf(program(), [](QRgb pixel) { return qRed(pixel) > 100; }), QRect(396, 223, 1128, 634));
}

TEST_F(Program, OnlyAChangeOfSceneStartsOrEndsATransition)
{
    EXPECT_TRUE(shows(program(), 0, 0, red, 0)) << "the first scene comes at once";
    startTransition(TransitionStyle::fade);
    now += 1;
    compositor.setProgram(cameraScene(1), true);
    EXPECT_TRUE(shows(program(), 0, 0, qRgb(128, 0, 128), 1));
    compositor.setProgram(cameraScene(1), false);
    EXPECT_TRUE(shows(program(), 0, 0, blue, 0));

    startTransition(TransitionStyle::fade, NAN);
    now += 0.05;
    EXPECT_TRUE(shows(program(), 0, 0, qRgb(128, 0, 128), 1)) << "a transition lasts at least 0.1 s";
    now += 0.1;
    compositor.setTransition(TransitionStyle::fade, 3);
    EXPECT_TRUE(shows(program(), 0, 0, blue, 0)) << "a longer duration does not replay it";
}

TEST_F(Program, AnAlertDropsInRestsAndFadesOut)
{
    const auto card = [&](CanvasFormat format) { return boundsUnlike(program(format), red); };
    const double start = now;
    compositor.showAlert("Merci Ana !", "heart.fill");
    EXPECT_TRUE(card(horizontal).isEmpty());
    now = start + 0.225;
    EXPECT_NEAR(card(horizontal).top(), 108 - 0.125 * 1.5 * 137, 1);

    now = start + 1;
    const QRect resting = card(horizontal);
    EXPECT_EQ(resting, QRect(resting.left(), 108, resting.width(), 137));
    EXPECT_NEAR(resting.center().x(), 960, 1);
    EXPECT_EQ(card(vertical).top(), 269);
    const QPoint discCentre = resting.topLeft() + QPoint(68, 68);
    EXPECT_TRUE(shows(program(), discCentre.x(), discCentre.y(), white, 0));
    EXPECT_TRUE(shows(program(), discCentre.x(), discCentre.y() - 38, qRgb(145, 70, 255), 1));
    EXPECT_TRUE(boundsUnlike(drawn(), background).isEmpty()) << "a prepared scene shows no alert";

    now = start + 5.7;
    EXPECT_TRUE(shows(program(), discCentre.x(), discCentre.y(), qRgb(255, 128, 128), 2));
    now = start + 6;
    EXPECT_TRUE(card(horizontal).isEmpty());

    compositor.showAlert(QString("Très long ").repeated(40), "unknown");
    now += 1;
    EXPECT_EQ(card(horizontal).width(), 1728);
    EXPECT_TRUE(shows(program(), 96 + 68, 108 + 68, qRgb(145, 70, 255), 1));
}

TEST_F(Program, CaptionsAreCentredOnTheirLineForAsLongAsTheyAreHeld)
{
    constexpr QRgb yellow = 0xFFFFD60A;
    compositor.setCaption("HHH", 1);
    compositor.setCaption("HHH", 3, 4);
    EXPECT_TRUE(boundsUnlike(program(), red).isEmpty()) << "both tracks start disabled";

    compositor.setCaptionStyle({.track1 = true, .track2 = true, .track1Color = "#00FF00", .track2Color = ""});
    EXPECT_LT(boundsOf(program(), green).bottom(), 886);
    EXPECT_GT(boundsOf(program(), yellow).top(), 886);
    const gfx::Picture clean = compositor.renderProgram(horizontal, inputs);
    EXPECT_TRUE(boundsUnlike(Compositor::makeSampleBuffer(clean, horizontal, 0), red).isEmpty());
    EXPECT_FALSE(
        boundsOf(Compositor::makeSampleBuffer(compositor.addCaptions(clean, horizontal), horizontal, 0), green).isEmpty());

    now += 2.5;
    EXPECT_TRUE(boundsOf(program(), green).isEmpty());
    const QRect letters = boundsOf(program(), yellow);
    EXPECT_LE((letters.center() - QPoint(960, 886)).manhattanLength(), 4);
    EXPECT_NEAR(boundsOf(program(), black).left(), letters.left() - 5, 1) << "the outline";

    StudioScene moved = cameraScene(0);
    moved.vertical.captionY = 1;
    moved.horizontal.showCaptions = false;
    compositor.setProgram(moved, false);
    compositor.setCaption(QString("HHH ").repeated(12), 2);
    const QRect wrapped = boundsOf(program(vertical), yellow);
    EXPECT_GT(wrapped.height(), 100);
    EXPECT_LE(wrapped.width(), 929);
    EXPECT_NEAR(wrapped.bottom(), 1920 - 33, 4);
    EXPECT_TRUE(boundsUnlike(program(), red).isEmpty());
}

TEST_F(Program, SettersMayRaceWithTheRenderThread)
{
    std::jthread renderer([&](const std::stop_token& stop) {
        while (!stop.stop_requested())
            EXPECT_TRUE(program()->opaque);
    });
    for (int round = 0; round < 200; ++round) {
        StudioScene next = cameraScene(round % 2);
        next.horizontal.showChat = next.horizontal.showMatch = true;
        compositor.setScenes({next});
        compositor.setProgram(next, true);
        compositor.setChat({{"Ana", QString::number(round), Qt::cyan}});
        compositor.setMatch({.homeScore = round});
        compositor.setLooks({.exposure = round / 100.0, .lutFile = "builtin:Neon.cube"}, {}, {});
        compositor.showAlert(QString::number(round), "star.fill");
        compositor.textAnimationsPaused = round % 2;
        now += 0.1;
    }
}

} // namespace
} // namespace vellmore::test
