// The centre of the main window: the edited scene's picture, with what lies over and around it. Main thread only.
#include "capture/Permissions.h"
#include "engine/StudioEngine.h"
#include "ui/common/Selection.h"
#include "ui/editor/Editor.h"
#include "ui/editor/PreviewViews.h"
#include "ui/kit/Kit.h"
#include "ui/kit/VideoView.h"

#include <algorithm>

namespace vellmore::ui {

namespace {

constexpr int margin = 12;
constexpr int gap = 8;

double canvasRatio(const StudioEngine& engine)
{
    const QSizeF canvas = canvasSize(engine.settings().previewFormat);
    return canvas.width() / canvas.height();
}

View fullscreenButton(StudioEngine& engine, bool compact)
{
    const auto symbol = [&engine] {
        return QString(engine.isFullscreen() ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right");
    };
    return PlainButton(compact ? Symbol(symbol) : Label(symbol, "Plein écran"), [&engine] { engine.toggleFullscreen(); })
        .name("Plein écran")
        .help("Afficher l'image du live en plein écran (Échap ou double-clic pour sortir · ⌃⌥F)")
        .font(11, Weight::medium)
        .padding(8, 0)
        .height(22)
        .fill([&engine] { return engine.isFullscreen() ? Theme::live.opacity(0.85) : Theme::control; }, 6)
        .color([&engine] { return engine.isFullscreen() ? Theme::white : Theme::text; })
        .fixedWidth();
}

View headerRow(StudioEngine& engine, bool compact)
{
    const auto isStudio = [&engine] { return engine.settings().studioMode; };
    const auto name = [=, &engine] { return QString((isStudio() ? "· " : "") + engine.editingScene().name); };
    const auto format = [&engine] {
        return QString(label(engine.settings().previewFormat) + " · " + ratio(engine.settings().previewFormat));
    };
    return Row(gap,
        {
            Row(4, {Text("Préparation").color(Theme::warn).fixedWidth().visible(isStudio), Text(name)}).lines(1),
            Spacer(gap),
            ScreenFitToggle(engine, compact),
            Spacer(gap),
            compact ? View() : Text(format).color(Theme::muted).fixedWidth(),
            fullscreenButton(engine, compact),
        })
        .height(26); // with or without the fit toggle, which comes and goes while the screen is dragged
}

/// Nothing while there is no text.
View message(const std::function<std::optional<QString>()>& text)
{
    return When([=] { return text().has_value(); },
        [=] {
            return Text([=] { return text().value_or(QString()); })
                .align(Qt::AlignHCenter)
                .font(12)
                .color(Theme::warn)
                .padding(12, 8)
                .fill(Theme::background.opacity(0.85), 8)
                .maxWidth(420)
                .passesClicks();
        });
}

View statusMessages(StudioEngine& engine)
{
    const auto cameraError = [&engine] { return engine.editedFormat().showCamera ? engine.cameraError() : std::nullopt; };
    const auto cameraProblem = [=, &engine]() -> std::optional<QString> {
        if (engine.gameSourceMissing())
            return L("Branche ta carte de capture (Elgato…) et allume ta console : ton jeu s'affichera ici en grand, ta caméra "
                     "en petit.");
        return cameraError();
    };
    const auto settingsButton = [] {
        return Button("Ouvrir Réglages Système › Caméra", [] { DevicePermission::camera.openSettings(); }).small();
    };
    return Column(6,
        {
            message(cameraProblem),
            message([&engine] { return engine.screenStatus(); }),
            When([=] { return cameraError() == DevicePermission::camera.deniedMessage(); }, settingsButton),
        })
        .align(Qt::AlignCenter);
}

// In a small panel it shrinks, so that the prepared picture beside it stays in view.
View programMonitor(StudioEngine& engine, const State<QSize>& panelSize)
{
    const auto width = [=, &engine] {
        const int natural = engine.settings().previewFormat == CanvasFormat::horizontal ? 220 : 110;
        const QSize room = panelSize();
        return std::min({natural, room.width() / 4, qRound(room.height() / 2 * canvasRatio(engine))});
    };
    const auto title = [&engine] { return L("Direct · %@", engine.liveScene().name); };
    return Column(4,
        {
            Row(5, {Dot(Theme::live, 6), Text(title).lines(1)}).font(10).width(width),
            PreviewLayerView(engine.programLayer)
                .radius(6)
                .border(Theme::live, 1.5)
                .width(width)
                .height([=, &engine] { return qRound(width() / canvasRatio(engine)); })
                .name("Image du direct"),
        })
        .padding(6)
        .fill(Theme::background.opacity(0.9), 8);
}

/// It holds the clear space around the picture too, so that a knob on the picture's corner is whole and can be caught.
View previewArea(StudioEngine& engine)
{
    View picture = PreviewLayerView(engine.previewLayer).radius(8).name("Aperçu");
    View fitted = AspectFit([&engine] { return canvasRatio(engine); }, picture).padding(margin, gap);
    View editor = SceneEditor(engine, picture.widget(), statusMessages(engine).padding(margin, 0));
    return fitted.overlay(keepsSelection(editor, engine, "preview"));
}

} // namespace

View PreviewPanel(StudioEngine& engine)
{
    View panel = Column(0,
        {
            FirstThatFits({headerRow(engine, false), headerRow(engine, true)}).font(12).padding(margin + 4, 0),
            previewArea(engine),
            FirstThatFits({LayoutPicker(engine, false), LayoutPicker(engine, true)}).align(Qt::AlignHCenter).padding(margin, 0),
        })
                     .align(Qt::AlignHCenter)
                     .padding(0, margin)
                     .fill(Theme::panel, 12);
    const State<QSize> panelSize(QSize(880, 440));
    View monitor =
        When([&engine] { return engine.settings().studioMode; }, [=, &engine] { return programMonitor(engine, panelSize); });
    return panel.onResize([=](QSize size) { panelSize.set(size); })
        .overlay(monitor.padding(14).passesClicks(), Qt::AlignTop | Qt::AlignRight)
        .onChange([&engine] { return std::pair(engine.editingScene().id, engine.settings().previewFormat); },
            [&engine] { engine.selection = std::nullopt; });
}

} // namespace vellmore::ui
