// The tips' bubbles: each element of the main window that has a tip shows it while it is the current one. Main thread.
#include "engine/StudioEngine.h"
#include "ui/help/Help.h"
#include "ui/kit/Kit.h"

namespace vellmore::ui {
namespace {

View bubble(StudioEngine& engine, Tip tip)
{
    const int count = int(allCases<Tip>().size());
    const bool isLast = position(tip) == count;
    return Column(10,
        {
            Text(L("Astuce %@ / %@", position(tip), count)).font(11, Weight::semibold).color(Theme::muted),
            Text(text(tip)).font(13),
            Row(8,
                {
                    PlainButton(Text("Passer les astuces"), [&engine, tip] { engine.dismissTip(tip, true); })
                        .font(11)
                        .color(Theme::muted),
                    Spacer(),
                    Button(isLast ? "Terminé" : "Suivant", [&engine, tip] { engine.dismissTip(tip); }).defaultAction(),
                }),
        })
        .padding(16)
        .width(300);
}

} // namespace

View withTip(View element, StudioEngine& engine, Tip tip, Edge edge)
{
    const Binding<bool> shown([&engine, tip] { return engine.currentTip() == tip; },
        [&engine, tip](bool on) {
            if (!on)
                engine.dismissTip(tip);
        });
    return element.popover(
        shown, [=, &engine] { return bubble(engine, tip); }, edge);
}

} // namespace vellmore::ui
