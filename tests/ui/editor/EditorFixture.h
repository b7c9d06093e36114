// The main window over two empty scenes, with ways to point at the canvas.
#pragma once

#include "support/ui/WindowFixture.h"

#include <QTest>

namespace vellmore::test {

inline testing::AssertionResult isNear(const FrameBox& box, const FrameBox& expected, double tolerance = 0.006)
{
    for (const auto field : {&FrameBox::x, &FrameBox::y, &FrameBox::width, &FrameBox::height}) {
        if (!(std::abs(box.*field - expected.*field) <= tolerance))
            return testing::AssertionFailure() << box.x << ", " << box.y << ", " << box.width << ", " << box.height;
    }
    return testing::AssertionSuccess();
}

class EditorFixture : public WindowFixture {
protected:
    // `fill` gets both canvases of both scenes.
    void openScene(const std::function<void(SceneFormat&)>& fill = {}, const Prepare& prepare = {}, QSize size = {1440, 900})
    {
        open(
            [&](AppSettings& initial) {
                initial.scenes.clear();
                for (const char* name : {"Plateau", "Coulisses"}) {
                    StudioScene scene{.name = name};
                    for (const CanvasFormat format : allCases<CanvasFormat>()) {
                        scene[format].showCamera = scene[format].showCaptions = false;
                        if (fill)
                            fill(scene[format]);
                    }
                    initial.scenes.push_back(scene);
                }
                initial.activeSceneID = initial.scenes.front().id;
                if (prepare)
                    prepare(initial);
            },
            size);
        engine->dialogs = &dialogs;
    }

    // Of the first scene, as the settings hold it.
    const SceneFormat& stored() const { return settings().scenes.front()[settings().previewFormat]; }

    void select(std::optional<EditorSelection> element)
    {
        engine->selection = element;
        settleViews();
    }

    static QWidget* picture() { return find("Aperçu"); }
    // A place of the canvas, in the picture's points.
    static QPoint at(double x, double y) { return QPointF(x * picture()->width(), y * picture()->height()).toPoint(); }

    void pointer(QTest::MouseAction action, QPoint point, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseEvent(action, window->windowHandle(), action == QTest::MouseMove ? Qt::NoButton : button, {},
            picture()->mapTo(window.get(), point));
        settleViews();
    }

    // A click that no second one follows.
    void clickPicture(QPoint point)
    {
        pointer(QTest::MouseClick, point);
        clock.advance(1);
        settleViews();
    }

    // Imports a square picture of one colour through the add menu.
    void addImage(QRgb colour, const char* command = "Image ou vidéo…")
    {
        QImage image(200, 200, QImage::Format_RGB32);
        image.fill(colour);
        dialogs.files = {scratchFolder() + "/logo.png"};
        ASSERT_TRUE(image.save(dialogs.files.first()));
        const size_t before = stored().overlays.size();
        click("Ajouter");
        choose(command);
        ASSERT_TRUE(waitUntil([&] { return stored().overlays.size() > before; }));
        settleViews();
    }
};

} // namespace vellmore::test
