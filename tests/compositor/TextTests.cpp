// Scene texts and their animations, the chat panel and the scoreboard.
#include "CompositorFixture.h"
#include "compositor/AnimatedTextRenderer.h"
#include "compositor/TextRenderer.h"

namespace vellmore::test {
namespace {

using Text = CompositorFixture;

Frame pixelsOf(const gfx::Picture& picture)
{
    return gfx::render(picture, picture.extent().size().toSize());
}

TEST_F(Text, LiesAtItsAnchorWithTheMeasuredSize)
{
    scene.showCamera = true;
    inputs.camera = plain(blue);
    for (const TextAlign align : allCases<TextAlign>()) {
        for (const CanvasFormat format : {horizontal, vertical}) {
            scene.texts = {{.text = "Deux\nlignes 🎉", .x = 0.5, .y = 0.25, .colorHex = "nonsense", .align = align}};
            const QSize canvas = canvasSize(format);
            const QSize size = TextRenderer::measure(scene.texts[0], canvas.height()).toSize();
            const Frame frame = drawn(format);
            const QRect plate = boundsUnlike(frame, blue);
            EXPECT_EQ(plate, QRect({qRound(canvas.width() / 2.0 - anchor(align) * size.width()), canvas.height() / 4}, size));
            EXPECT_NEAR(size.height(), (2 * 1.21 + 0.6) * 0.05 * canvas.height(), 4);
            EXPECT_TRUE(shows(frame, plate.left() + 5, plate.center().y(), qRgb(7, 7, 79), 1));
            EXPECT_FALSE(boundsOf(frame, white).isEmpty());
        }
    }
}

TEST(TextShaping, EmojiAreInColourAndArabicIsJoined)
{
    const auto isColourful = [](QRgb pixel) { return qRed(pixel) - qBlue(pixel) > 120; };
    for (const char* emoji : {"🔥", "❤️"}) {
        for (const double size : {26.0, 200.0})
            EXPECT_GT(
                boundsOf(pixelsOf(TextRenderer::image(emoji, size, true, Qt::white, false)), isColourful).height(), 0.7 * size);
    }
    const auto width = [](const QString& text) { return TextRenderer::measure({.text = text}, 1080).width(); };
    EXPECT_LT(width("ببببب"), 0.75 * width("ب‌ب‌ب‌ب‌ب"));
}

TEST_F(Text, TheChatShowsTheNewestWholeLinesFromTheBottom)
{
    scene.showChat = true;
    scene.chatBox = {0.25, 0.5, 0.25, 0.125};
    EXPECT_TRUE(boundsUnlike(drawn(), background).isEmpty());

    const QString tooLong = QString("mot ").repeated(40);
    compositor.setChat({{"HHH", "ancien", red}, {"HHH", tooLong, red}, {"HHH", "un", green}, {"HHH", "deux", blue}});
    const Frame frame = drawn();
    EXPECT_TRUE(boundsOf(frame, red).isEmpty()) << "the first line that does not fit ends the panel";
    EXPECT_LT(boundsOf(frame, green).bottom(), boundsOf(frame, blue).top());
    EXPECT_NEAR(boundsOf(frame, blue).left(), 480 + 13, 4);
    EXPECT_NEAR(boundsOf(frame, blue).center().y(), 675 - 22, 3);

    compositor.setChat({{"HHH", "deux", red}});
    EXPECT_NEAR(boundsOf(drawn(vertical), red).height() - boundsOf(drawn(), red).height(), 0.73 * (34 - 26), 1.5);
}

TEST_F(Text, TheScoreboardKeepsItsColumnsAndFitsItsBox)
{
    MatchSettings match{.home = "a", .away = "b", .homeColor = "#00FF00", .awayColor = "#FF0000", .label = " "};
    const Frame bare = pixelsOf(TextRenderer::match(match));
    ASSERT_EQ(bare->size(), QSize(768, 120));
    EXPECT_TRUE(shows(bare, 10, 60, green, 0));
    EXPECT_TRUE(shows(bare, 30, 60, qRgba(14, 17, 24, 240), 1));
    EXPECT_TRUE(shows(bare, 290, 20, white, 0));
    EXPECT_TRUE(shows(bare, 757, 60, red, 0));

    match.label = "finale";
    const Frame tagged = pixelsOf(TextRenderer::match(match));
    const int tagWidth = tagged->width() - 768 - 10;
    EXPECT_TRUE(shows(tagged, tagWidth - 6, 100, qRgb(191, 255, 51), 0));
    EXPECT_TRUE(shows(tagged, tagWidth - 6, 20, 0, 0)) << "the tag leans inwards at the top";
    const auto widthAt = [](int score) { return TextRenderer::match({.homeScore = score, .awayScore = score}).width(); };
    EXPECT_EQ(widthAt(111), widthAt(404));

    match.label.clear();
    compositor.setMatch(match);
    scene.showMatch = true;
    scene.matchBox = {0, 0.5, 1, 60.0 / 1080};
    EXPECT_EQ(boundsOf(drawn(), [](QRgb pixel) { return qRed(pixel) + qGreen(pixel) > 200; }), QRect(768, 540, 384, 60));
}

/// "HH HH" at 100 pixels, with the corner of its line at (100, 100).
class Animation : public testing::Test {
protected:
    Frame at(TextAnimation animation, double time, bool plate = false)
    {
        const auto line = renderer.image({.text = "HH HH", .size = 0.1, .background = plate, .animation = animation}, 1000, time);
        height = line.size.height();
        return gfx::render(line.picture.translated({100, 100}), {560, 330});
    }
    QRect ink(TextAnimation animation, double time, int leastAlpha = 128)
    {
        return boundsOf(at(animation, time), [=](QRgb pixel) { return qAlpha(pixel) >= leastAlpha; });
    }

    AnimatedTextRenderer renderer;
    double height = 0;
    const QRect resting = ink(TextAnimation::none, 0);
};

TEST_F(Animation, LettersEnterRestAndLeave)
{
    using enum TextAnimation;
    for (const auto& [animation, time] : {std::pair(reveal, 3.0), {reveal, 10}, {typewriter, 0.5}, {glitch, 1}, {punch, 3}})
        EXPECT_EQ(ink(animation, time), resting) << rawValue(animation);
    for (const auto& [animation, time] : {std::pair(reveal, 0.0), {reveal, 6.5}, {cinema, 0}, {cinema, 8.95}, {punch, 6.8}})
        EXPECT_TRUE(ink(animation, time, 1).isEmpty()) << rawValue(animation);

    EXPECT_NEAR(ink(reveal, 0.04, 20).top(), resting.top() + 0.9 * height * std::pow(1 - 0.04 / 0.55, 3), 1.5) << "from below";
    EXPECT_LT(ink(reveal, 5.7, 20).top(), resting.top() - 20) << "and upwards";
    EXPECT_LT(ink(punch, 0.27).right(), resting.center().x()) << "one word at a time";
    EXPECT_GT(ink(punch, 0.2).height(), resting.height() + 3) << "with an overshoot";
    EXPECT_NEAR(ink(cinema, 5).height(), 1.04 * resting.height(), 1.5);
    EXPECT_NEAR(ink(wave, std::numbers::pi / 6.4).top(), resting.top() - 0.16 * height - 0.03 * resting.height(), 2);
    EXPECT_EQ(boundsOf(at(reveal, 0, true), 0x8C000000).top(), qRound(100 - 0.2 * height));
}

TEST_F(Animation, TheTypewriterTypesFromTheLeftAndErasesFromTheEnd)
{
    const QRect cursor = ink(TextAnimation::typewriter, 0.05);
    EXPECT_NEAR(cursor.width(), 0.07 * height, 1);
    EXPECT_NEAR(cursor.height(), 0.84 * height, 1);
    const QRect twoLetters = ink(TextAnimation::typewriter, 0.2);
    EXPECT_NEAR(twoLetters.right(), resting.center().x(), 10);
    EXPECT_EQ(ink(TextAnimation::typewriter, 6.9), twoLetters);
}

TEST_F(Animation, NeonGlowsAndGlitchSplitsTheColours)
{
    EXPECT_GT(ink(TextAnimation::neon, 0.65, 10).height(), resting.height() + 40);
    const Frame burst = at(TextAnimation::glitch, 0.1);
    EXPECT_LT(boundsOf(burst, [](QRgb pixel) { return qRed(pixel) > qGreen(pixel) + 100; }).left(), resting.left());
    EXPECT_GT(boundsOf(burst, [](QRgb pixel) { return qBlue(pixel) > qRed(pixel) + 100; }).right(), resting.right());
    EXPECT_EQ(ink(TextAnimation::glitch, 0.1), ink(TextAnimation::glitch, 0.12));
}

TEST_F(Text, AnimationsRestartWithOtherTextsAndHoldStillDuringADrag)
{
    scene.texts = {{.text = "HHHH",
        .x = 0.5,
        .y = 0.5,
        .background = false,
        .align = TextAlign::center,
        .animation = TextAnimation::reveal}};
    const auto letters = [&] { return boundsOf(program(), white); };
    compositor.setProgram(sceneOf(scene), false);
    EXPECT_TRUE(letters().isEmpty());
    compositor.textAnimationsPaused = true;
    const QRect still = letters();
    compositor.textAnimationsPaused = false;

    now += 2;
    scene.showChat = true;
    compositor.setProgram(sceneOf(scene), false);
    EXPECT_LE((letters().center() - still.center()).manhattanLength(), 3);
    scene.texts[0].id = Uuid::create();
    compositor.setProgram(sceneOf(scene), false);
    EXPECT_TRUE(letters().isEmpty());
}

} // namespace
} // namespace vellmore::test
