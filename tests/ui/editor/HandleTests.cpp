// The geometry of the handles, without a window.
#include "compositor/TextRenderer.h"
#include "ui/editor/EditHandle.h"
#include "ui/editor/EditorFixture.h"

namespace vellmore::test {
namespace {

class Handles : public testing::Test {
protected:
    Handles() { content.showCamera = false; }
    std::vector<ui::EditHandle> all(QSizeF size = {960, 540}) const { return ui::editHandles(content, settings, 0.625, size); }
    ui::EditHandle top() const { return all().back(); }

    AppSettings settings;
    SceneFormat content;
};

TEST_F(Handles, AnEdgeStaysInReachAndSnapsToTheFirstTargetNearIt)
{
    const double cases[][3] = {{-0.5, 0.3, -0.27}, {0.99, 0.3, 0.95}, {0.34, 0.3, 0.35}, {0.69, 0.3, 0.7}, {0.012, 0.3, 0},
        {0.2, 0.3, 0.2}, {0.008, 0.97, 0}};
    for (const auto& [wanted, extent, expected] : cases)
        EXPECT_NEAR(ui::snapOrigin(wanted, extent), expected, 1e-9) << wanted;
}

TEST_F(Handles, OnlyWhatIsShownAndPlacedByHandGetsOneFromBackToFront)
{
    content.layout = SceneLayout::pip;
    content.showCamera = content.showCamera2 = content.showCamera3 = content.showGuest = true;
    content.showMatch = content.showChat = content.showDrawing = true;
    content.overlays = {{.file = "a.MOV"}, {.file = "b.png", .visible = false}, {.file = "c.png", .cover = true}};
    content.browsers = {{}, {.visible = false}};
    content.nested = {{}, {.visible = false}};
    content.texts = {{.text = "a"}, {.visible = false}};
    content.screenSource = ScreenSource::display(0);
    const auto labels = [this] {
        QStringList names;
        for (const ui::EditHandle& handle : all())
            names << handle.label;
        return names.join(',');
    };
    EXPECT_EQ(labels(), "Écran,Caméra,Vidéo,Alertes,Scène,Match,Chat,Texte");
    settings.camera2ID = settings.camera3ID = settings.guestApp = "any";
    settings.captions.track1 = true;
    EXPECT_EQ(labels(), "Écran,Caméra,Caméra 2,Caméra 3,Vidéo,Alertes,Invité,Sous-titres,Scène,Match,Chat,Texte");
    EXPECT_TRUE(all({0, 0}).empty());
}

TEST_F(Handles, ABoxResizesWithinLimitsAndTheCaptionBandOnlyGoesUpAndDown)
{
    content.showChat = true;
    top().resize(content, {-2000, 2000});
    EXPECT_TRUE(isNear(content.chatBox, {0.02, 0.45, 0.05, 1.5}, 1e-9));

    content.showChat = false;
    settings.captions.track1 = true;
    content.captionY = 0.82;
    top().resize(content, {100, 100});
    EXPECT_NEAR(content.captionY, 0.82, 1e-9);
    top().move(content, {300, -54});
    EXPECT_NEAR(content.captionY, 0.72, 1e-9);
    top().autoFit(content);
    EXPECT_NEAR(content.captionY, 0.055 * 2.6 / 2, 1e-9);
    settings.previewFormat = CanvasFormat::vertical;
    EXPECT_NEAR(all({1080, 1920}).back().frame.height(), 0.055 * 2.6 * 1080, 1e-6);
}

TEST_F(Handles, TheScreenKeepsItsProportionsAndCannotBeResizedAsTheMainPicture)
{
    content.screenSource = ScreenSource::display(0);
    content.applyLayout(SceneLayout::pip, CanvasFormat::horizontal, 0.625);
    EXPECT_EQ(all().front().frame, QRectF(3, 3, 954, 534));
    EXPECT_FALSE(all().front().resize);

    content.screenBox = {0.1, 0.1, 0.5, 0.3};
    all().front().move(content, {0, 0.12 * 540});
    all().front().resize(content, {-2000, 300});
    EXPECT_TRUE(isNear(content.screenBox, {0.1, 2.0 / 9, 0.08, 0.3}, 1e-9));
}

TEST_F(Handles, AnOverlayAlternatesBetweenCoveringAndFitting)
{
    content.overlays = {{.file = "a.png", .aspect = 1}};
    const auto place = [this] { return FrameBox{content.overlays[0].x, content.overlays[0].y, content.overlays[0].width, 0}; };
    top().autoFit(content);
    EXPECT_TRUE(isNear(place(), {0, -0.389, 1, 0}, 0.001));
    top().autoFit(content);
    EXPECT_TRUE(isNear(place(), {0.219, 0, 0.5625, 0}, 0.001));
    top().resize(content, {-2000, 50});
    EXPECT_TRUE(isNear(place(), {0.219, 0, 0.03, 0}, 0.001));
}

TEST_F(Handles, ATextHangsFromItsAnchorAndGrowsWithTheVerticalTravel)
{
    content.texts = {{.text = "Bonjour", .x = 0.5, .y = 0.2, .align = TextAlign::center}};
    const TextItem& text = content.texts[0];
    EXPECT_EQ(top().frame.size(), TextRenderer::measure(text, 1080) / 2);
    EXPECT_DOUBLE_EQ(top().frame.center().x(), 480);
    top().move(content, {4.8, 0});
    EXPECT_NEAR(text.x, 0.505, 1e-9);
    top().move(content, {2000, 0});
    EXPECT_EQ(text.x, 1);
    top().resize(content, {500, top().frame.height()});
    EXPECT_NEAR(text.size, 0.1, 1e-9);
    top().resize(content, {0, -2000});
    EXPECT_EQ(text.size, 0.012);
}

} // namespace
} // namespace vellmore::test
