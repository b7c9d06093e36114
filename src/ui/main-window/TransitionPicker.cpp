// How the program passes from one scene to the next. Main thread only.
#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"
#include "ui/main-window/Panels.h"

namespace vellmore::ui {

namespace {

View styleMenu(const Binding<TransitionStyle>& style)
{
    View current = Row(6,
        {Symbol([=] { return symbol(style()); }), Text([=] { return label(style()); }).lines(1).fillWidth(),
            MenuIndicator().color(Theme::muted)});
    return MenuButton(current, [=](Menu& menu) {
        menu.picker(style, choicesOf(allCases<TransitionStyle>(), [](TransitionStyle each) { return label(each); }));
    }).name("Transition");
}

View valueRow(const char* name, const Binding<double>& seconds, double least, Value<double> most)
{
    return Row(6,
        {
            Slider(seconds, least, std::move(most)).mini().name(name),
            Text([=] { return formatText("%.1f s", seconds()); })
                .lines(1)
                .font(10)
                .monospaced()
                .color(Theme::muted)
                .minWidth(34)
                .fixedWidth()
                .align(Qt::AlignRight),
        });
}

View stingerControls(StudioEngine& engine)
{
    return Group({
        Button([&engine] { return engine.settings().stingerFile ? "Changer la vidéo…" : "Choisir la vidéo…"; },
            [&engine] { engine.chooseStinger(); })
            .small(),
        When([&engine] { return engine.stingerDuration() > 0; },
            [&engine] {
                return Group({Caption("Change de scène à").font(10),
                    valueRow("Change de scène à", setting(engine, &AppSettings::stingerCut), 0, engine.stingerDuration)});
            }),
    });
}

} // namespace

View TransitionPicker(StudioEngine& engine, bool compact)
{
    const Binding<TransitionStyle> style = setting(engine, &AppSettings::transition);
    if (compact)
        return styleMenu(style).font(11).padding(8, 5).fill(Theme::control.opacity(0.6), 8).help("Transition entre les scènes");
    return Column(6,
        {
            Caption("Transition"),
            styleMenu(style).font(12),
            When([=] { return isStinger(style()); }, [&engine] { return stingerControls(engine); }),
            When([=] { return isTimed(style()); },
                [&engine] {
                    return valueRow("Durée de la transition", setting(engine, &AppSettings::transitionDuration), 0.2, 2.0);
                }),
        })
        .padding(10)
        .fill(Theme::control, 8);
}

} // namespace vellmore::ui
