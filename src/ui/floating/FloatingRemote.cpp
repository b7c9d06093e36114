#include "ui/floating/FloatingRemote.h"

#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"

namespace vellmore::ui {
namespace {

constexpr Color red = Color::rgb(0.89, 0.29, 0.29);
constexpr Color orange = Color::rgb(0.94, 0.62, 0.15);
constexpr Color amber = Color::rgb(0.98, 0.78, 0.40);
constexpr Color white = Theme::white;

constexpr int barRadius = 14;
constexpr int buttonRadius = 10;
constexpr int bubbleRadius = 9;
constexpr int buttonWidth = RemoteLayout::buttonWidth(FloatingRemote::panelSize.width());
constexpr int buttonHeight = FloatingRemote::barHeight - 2 * RemoteLayout::pad;
constexpr int topMargin = 8;
constexpr int fadeMilliseconds = 200;

QPoint topRightCorner(const QRect& screen)
{
    return screen.topLeft() + QPoint(screen.width() - FloatingRemote::panelSize.width() - FloatingPanel::screenMargin, topMargin);
}

} // namespace

FloatingRemote::FloatingRemote(StudioEngine& engine, std::function<void()> showStudio)
    : FloatingPanel({.title = L("Télécommande flottante"),
        .originKey = "floatingRemoteOrigin.v2",
        .size = panelSize,
        .fallback = topRightCorner,
        .overhang = messageRoom,
        .dragDistance = 4})
    , state(engine, std::move(showStudio))
    , m_engine(engine)
    , m_timeline(engine.scheduler)
{
    m_fade.setDuration(fadeMilliseconds);
    m_fade.setEasingCurve(QEasingCurve::OutQuad);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& opacity) {
        m_bubbleOpacity = opacity.toDouble();
        updateOutline();
    });
    setContent(Column(0, {Layers({bubble()}).size(panelSize.width(), messageRoom), bar()})
                   .color(white)
                   .passesClicks()
                   .onChange([this] { return state.message(); }, [this] { fadeMessage(); }));
}

View FloatingRemote::bubble()
{
    return Text(m_bubbleText)
        .font(11, Weight::semibold)
        .color(amber)
        .lines(2)
        .align(Qt::AlignCenter)
        .padding(10, 4)
        .fill(Theme::black.opacity(0.9), bubbleRadius)
        .border(orange.opacity(0.6))
        .opacity(m_bubbleOpacity)
        .visible([this] { return m_bubbleOpacity() > 0; })
        .onResize([this](QSize) { updateOutline(); })
        .with([this](QWidget* widget) { m_bubble = widget; })
        .margin(0, 0, 0, 4);
}

void FloatingRemote::fadeMessage()
{
    if (state.message())
        m_bubbleText = *state.message();
    m_fade.stop();
    m_fade.setKeyValues({{0, m_bubbleOpacity()}, {1, state.message() ? 1.0 : 0.0}});
    m_fade.start();
}

View FloatingRemote::bar()
{
    const auto crossColor = [this] { return state.pressed() == RemotePart::close ? white : white.opacity(0.5); };
    return Row(RemoteLayout::gap,
        {
            Symbol("line.3.horizontal").font(11, Weight::semibold).color(white.opacity(0.5)).width(RemoteLayout::grip),
            liveButton(),
            recordButton(),
            Symbol("xmark")
                .font(9, Weight::bold)
                .color(crossColor)
                .width(RemoteLayout::close)
                .name("Cacher la télécommande flottante"),
        })
        .padding(RemoteLayout::pad)
        .size(panelSize.width(), barHeight)
        .fill(Theme::black.opacity(0.85), barRadius)
        .border(white.opacity(0.16));
}

View FloatingRemote::liveButton()
{
    const auto fill = [this] { return m_engine.isLive() ? red : white.opacity(state.pressed() == RemotePart::live ? 0.2 : 0.1); };
    const auto light = [this] { return m_engine.isLive() ? white.opacity(m_timeline.isLit() ? 1 : 0.35) : red; };
    const auto title = [this] { return m_engine.isLive() ? m_timeline.elapsed(m_engine.liveStartedAt()) : L("Live"); };
    const auto paintHold = [this](QPainter& painter, const QRectF& area) {
        QPainterPath button;
        button.addRoundedRect(area, buttonRadius, buttonRadius);
        QPainterPath progress;
        progress.addRoundedRect({area.topLeft(), QSizeF(area.width() * state.hold(), area.height())}, buttonRadius, buttonRadius);
        painter.fillPath(progress & button, QColor(white.opacity(0.35)));
    };
    return Layers({Canvas(paintHold), Row(6, {Dot(light, 9), Text(title).font(12, Weight::bold).steadyDigits()})})
        .size(buttonWidth, buttonHeight)
        .fill(fill, buttonRadius);
}

View FloatingRemote::recordButton()
{
    const auto fill = [this] {
        return m_engine.isRecording() ? red.opacity(0.85) : white.opacity(state.pressed() == RemotePart::record ? 0.22 : 0.1);
    };
    const auto light = [this] { return m_engine.isRecording() ? white.opacity(m_timeline.isLit() ? 1 : 0.4) : red; };
    const auto title = [this] {
        return m_engine.isRecording() ? m_timeline.elapsed(m_engine.recordStartedAt()) : L("Enregistrer");
    };
    return Row(6,
        {
            Symbol([this] { return QString(m_engine.isRecording() ? "stop.fill" : "record.circle"); })
                .font(12, Weight::bold)
                .color(light),
            Text(title).font(12, Weight::semibold).steadyDigits().lines(1),
        })
        .align(Qt::AlignCenter)
        .size(buttonWidth, buttonHeight)
        .fill(fill, buttonRadius);
}

QPainterPath FloatingRemote::outline() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(0, messageRoom, width(), barHeight), barRadius, barRadius);
    if (m_bubbleOpacity() > 0)
        path.addRoundedRect(QRect(m_bubble->mapTo(this, QPoint()), m_bubble->size()), bubbleRadius, bubbleRadius);
    return path;
}

void FloatingRemote::pressed(QPointF point)
{
    if (point.y() < messageRoom)
        return;
    if (const auto part = RemoteLayout::part(point.x(), width()))
        state.press(*part);
    else
        startDrag();
}

void FloatingRemote::released(QPointF point)
{
    state.release(QRectF(rect()).contains(point) ? RemoteLayout::part(point.x(), width()) : std::nullopt);
}

} // namespace vellmore::ui
