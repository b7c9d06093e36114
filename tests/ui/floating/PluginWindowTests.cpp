// The windows of plug-ins, on a real X server: our plain view, and a real plug-in's own interface.
#include "platform/plugins/Plugin.h"
#include "support/EngineFixture.h"
#include "support/ui/Ui.h"
#include "ui/floating/PluginWindows.h"

#include <QScreen>

namespace vellmore::test {
namespace {

class PluginWindow : public EngineFixture {
protected:
    void SetUp() override
    {
        start();
        main.emplace([] { return ui::View(new QWidget); }, QSize(1200, 800));
        windows.emplace(*engine, &*main);
    }

    void TearDown() override
    {
        windows.reset();
        EngineFixture::TearDown();
    }

    QWidget* add(const QString& name)
    {
        const std::vector<PluginHost::Available> installed = PluginHost::installed();
        const auto unit = std::ranges::find(installed, name, &PluginHost::Available::name);
        if (unit == installed.end())
            return nullptr;
        engine->addPlugin(*unit, 1);
        clock.advance(1);
        const QString title = PluginHost::displayName(unit->name, unit->manufacturer);
        return waitUntil([&] { return titled(title) && titled(title)->isActiveWindow(); }) ? titled(title) : nullptr;
    }

    static QWidget* titled(const QString& title)
    {
        const QWidgetList all = QApplication::topLevelWidgets();
        const auto found = std::ranges::find(all, title, &QWidget::windowTitle);
        return found == all.end() ? nullptr : *found;
    }

    std::optional<ViewWindow> main;
    std::optional<ui::PluginWindows> windows;
};

TEST_F(PluginWindow, APlainViewChangesTheUnitAndClosingKeepsIt)
{
    const QPointer window = add("AUDynamicsProcessor");
    ASSERT_TRUE(window);
    slide(find("Taux", window), 1);
    EXPECT_TRUE(isShown("20.0 : 1", window));
    screenshot(window, "plugin-plain");

    window->close();
    ASSERT_TRUE(waitUntil([&] { return !window; }));
    EXPECT_NEAR(PluginHost::instantiate(engine->plugins(1).front())->value(1), 20, 0.01);
}

TEST_F(PluginWindow, APluginDrawsItsOwnInterfaceUntilItIsRemoved)
{
    const QPointer window = add("x42-comp - Dynamic Compressor Stereo");
    ASSERT_TRUE(window);
    QImage picture;
    EXPECT_TRUE(waitUntil([&] {
        runFor(0.3);
        picture = window->screen()->grabWindow(window->winId()).toImage();
        QSet<QRgb> colours;
        for (int index = 0; index < picture.width() * picture.height(); index += 3)
            colours << picture.pixel(index % picture.width(), index / picture.width());
        return colours.size() > 100;
    }));
    EXPECT_TRUE(findAll("Ratio", window).isEmpty()) << "this is our plain view";
    if (qEnvironmentVariableIsSet("VELLMORE_SCREENSHOTS"))
        picture.save(qEnvironmentVariable("VELLMORE_SCREENSHOTS") + "/plugin-own.png");

    engine->removePlugin(engine->plugins(1).front(), 1);
    EXPECT_TRUE(waitUntil([&] { return !window; }));
}

} // namespace
} // namespace vellmore::test
