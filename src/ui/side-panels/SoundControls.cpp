#include "ui/side-panels/SoundControls.h"

#include "ui/kit/Kit.h"

#include <cmath>

namespace vellmore::ui {

View LevelBar(Value<double> levelDB)
{
    constexpr double rangeDB = 60;
    return ProgressBar([=] { return (levelDB() + rangeDB) / rangeDB; });
}

View GainReadout(Value<double> gainDB)
{
    return Caption([=] { return L("%d dB", int(gainDB())); }).monospaced().fixedWidth();
}

View GainRow(const Binding<double>& gainDB, double lowest, double highest, const char* help)
{
    // The readout's room is fixed, or the slider would change length under the pointer.
    return Row(4, {Slider(gainDB, lowest, highest).small().help(help), Row(0, {Spacer(), GainReadout(gainDB)}).width(44)});
}

Binding<double> wholeSteps(const Binding<double>& value)
{
    return {value, [=](double wanted) { value.set(std::round(wanted)); }};
}

Value<Color> either(Value<bool> on, Color whenOn, Color whenOff)
{
    return [=] { return on() ? whenOn : whenOff; };
}

Value<QString> either(Value<bool> on, const char* whenOn, const char* whenOff)
{
    return [=] { return L(on() ? whenOn : whenOff); };
}

View TileButton(Value<QString> symbol, Value<bool> on, Color lit, Action action)
{
    return PlainButton(Symbol(symbol), action).font(12).size(26, 22).fill(either(on, lit, Theme::control), 6);
}

View SpeakerButton(const Binding<bool>& muted, const char* restoreHelp, const char* muteHelp)
{
    return TileButton(either(muted, "speaker.slash.fill", "speaker.wave.2.fill"), muted, mutedFill, [=] {
        muted.toggle();
    }).help(either(muted, restoreHelp, muteHelp));
}

View RowButton(const char* symbol, const char* help, Action action)
{
    return IconButton(symbol, help, action).font(11, Weight::semibold).size(22, 22).fill(Theme::control, 5);
}

View TextMenu(Value<QString> title, MenuBuilder build)
{
    return MenuButton(Row(3, {Text(title), MenuIndicator()}), build).font(11).fixedWidth();
}

View SourceButton(Value<QString> symbol, Value<QString> title, Value<bool> on, Color lit, Color lettering, Action action)
{
    return PlainButton(Row(6, {Symbol(symbol), Text(title)}), action)
        .font(12, Weight::semibold)
        .color(either(on, lettering, Theme::text))
        .padding(10, 0)
        .height(26)
        .fill(either(on, lit, Theme::control), 7)
        .fixedWidth();
}

} // namespace vellmore::ui
