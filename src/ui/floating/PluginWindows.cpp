#include "ui/floating/PluginWindows.h"

#include "engine/StudioEngine.h"
#include "platform/plugins/Plugin.h"
#include "ui/kit/Kit.h"
#include "ui/kit/Style.h"

#include <QScreen>
#include <QWindow>

namespace vellmore::ui {
namespace {

using Scale = PluginParameter::Scale;

constexpr double editorInterval = 1.0 / 30;
constexpr int plainWidth = 380;
constexpr int plainMostHeight = 560;

QString valueText(double value, const PluginParameter& parameter)
{
    const bool isWhole = parameter.scale == Scale::integer || std::abs(value) >= 100;
    const QString number = QString::number(value, 'f', isWhole ? 0 : std::abs(value) >= 1 || value == 0 ? 1 : 2);
    return parameter.unit.isEmpty() ? number : number + ' ' + parameter.unit;
}

View ParameterRow(const std::shared_ptr<Plugin>& unit, std::size_t index)
{
    const PluginParameter parameter = unit->parameters()[index];
    const State<double> value(unit->value(index));
    const auto set = [=](double wanted) {
        unit->setValue(index, float(wanted));
        value.set(unit->value(index));
    };
    if (parameter.scale == Scale::toggle) {
        const Binding<bool> on([=] { return value() > 0; }, [=](bool wanted) { set(wanted ? 1 : 0); });
        return Row(8, {Text(parameter.name), Spacer(), Switch(on).mini().name(parameter.name)});
    }
    const bool isLogarithmic = parameter.scale == Scale::logarithmic;
    const auto position = [=](double of) { return isLogarithmic ? std::log(of) : of; };
    const Binding<double> knob([=] { return position(value()); }, [=](double at) { set(isLogarithmic ? std::exp(at) : at); });
    return Column(4,
        {Row(8, {Text(parameter.name).lines(1), Spacer(), Caption([=] { return valueText(value(), parameter); }).monospaced()}),
            Slider(knob, position(parameter.minimum), position(parameter.maximum), parameter.scale == Scale::integer ? 1 : 0)
                .small()
                .name(parameter.name)});
}

View PlainPluginView(const std::shared_ptr<Plugin>& unit)
{
    Views rows;
    for (std::size_t index = 0; index < unit->parameters().size(); ++index)
        rows.push_back(ParameterRow(unit, index));
    if (rows.empty())
        rows.push_back(Caption("Ce plugin n'a aucun réglage."));
    return Scroll(Column(12, rows).font(12).padding(16));
}

} // namespace

class PluginWindows::Window final : public QWidget {
public:
    Window(StudioEngine& engine, const StudioEngine::OpenPlugin& plugin)
        : m_engine(engine)
        , m_id(plugin.id)
    {
        setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint);
        setAttribute(Qt::WA_QuitOnClose, false);
        setWindowTitle(plugin.title);
        if (openOwnInterface(*plugin.unit))
            return;
        setContent(*this, PlainPluginView(plugin.unit));
        const int wanted = hasHeightForWidth() ? heightForWidth(plainWidth) : sizeHint().height();
        resize(plainWidth, std::min(wanted, plainMostHeight));
    }

    int requests = -1;

private:
    // Plug-ins draw with X11, which cannot be embedded in a Wayland window.
    bool openOwnInterface(Plugin& unit)
    {
        if (QGuiApplication::platformName() != "xcb")
            return false;
        m_editor = unit.openEditor(winId(), [this](QSize pixels) {
            m_hasOwnSize = true;
            setFixedSize(pixels / devicePixelRatio());
        });
        if (!m_editor)
            return false;
        if (const std::unique_ptr<QWindow> own(m_hasOwnSize ? nullptr : QWindow::fromWinId(m_editor->window())); own)
            setFixedSize(own->size());
        m_idle = Scheduler::main().every(editorInterval, [this] {
            if (!m_editor->idle())
                m_engine.closePlugin(m_id);
        });
        return true;
    }

    // Left to itself the window would go at once, from under an interface that is still drawing in it.
    void closeEvent(QCloseEvent* event) override
    {
        event->ignore();
        m_engine.closePlugin(m_id);
    }

    StudioEngine& m_engine;
    const Uuid m_id;
    bool m_hasOwnSize = false;
    std::unique_ptr<PluginEditor> m_editor;
    Timer m_idle;
};

PluginWindows::PluginWindows(StudioEngine& engine, QWidget* mainWindow)
    : m_engine(engine)
    , m_mainWindow(mainWindow)
{
    observe(
        &m_observer, [this] { (void)m_engine.openPlugins(); }, [this] { update(); });
}

PluginWindows::~PluginWindows() = default;

void PluginWindows::update()
{
    const std::vector<StudioEngine::OpenPlugin> open = m_engine.openPlugins();
    std::erase_if(
        m_windows, [&](const auto& entry) { return std::ranges::count(open, entry.first, &StudioEngine::OpenPlugin::id) == 0; });
    for (const StudioEngine::OpenPlugin& plugin : open) {
        std::unique_ptr<Window>& window = m_windows[plugin.id];
        if (!window) {
            window = std::make_unique<Window>(m_engine, plugin);
            const QRect around = m_mainWindow ? m_mainWindow->geometry() : window->screen()->availableGeometry();
            window->move(around.center() - window->rect().center());
        }
        if (std::exchange(window->requests, plugin.requests) != plugin.requests) {
            window->showNormal();
            window->raise();
            window->activateWindow();
        }
    }
}

} // namespace vellmore::ui
