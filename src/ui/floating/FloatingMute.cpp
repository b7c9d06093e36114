#include "ui/floating/FloatingMute.h"

#include "engine/StudioEngine.h"
#include "ui/kit/Kit.h"

namespace vellmore::ui {
namespace {

constexpr Color mutedRed = Color::rgb(0.86, 0.25, 0.27);
constexpr Color discordBlue = Color::rgb(0.35, 0.40, 0.95);
constexpr Color micGreen = Color::rgb(0.18, 0.62, 0.42);
constexpr Color badgeRed = Color::rgb(1, 0.23, 0.23);

constexpr int pillGap = 6;
constexpr int pillRadius = 12;
constexpr QSize pillSize((FloatingMute::buttonSize.width() - pillGap) / 2, FloatingMute::buttonSize.height());
constexpr int badgeHeight = 22;

QPoint bottomRightCorner(const QRect& screen)
{
    const QSize offset =
        screen.size() - FloatingMute::buttonSize.grownBy({0, 0, FloatingPanel::screenMargin, FloatingPanel::screenMargin});
    return screen.topLeft() + QPoint(offset.width(), offset.height());
}

View pill(const Value<bool>& muted, const Value<QString>& title, const Value<QString>& subtitle, Color color)
{
    return Row(7,
        {
            Symbol([=] { return QString(muted() ? "mic.slash.fill" : "mic.fill"); }).font(15, Weight::semibold),
            Column(0, {Text(title).font(12, Weight::semibold), Text(subtitle).font(9).color(Theme::white.opacity(0.75))}),
            Spacer(),
        })
        .padding(12, 0)
        .size(pillSize.width(), pillSize.height())
        .fill([=] { return muted() ? mutedRed : color; }, pillRadius)
        .border(Theme::white.opacity(0.18));
}

View discordPill(StudioEngine& engine)
{
    const Value<bool> muted = [&engine] { return engine.discordMicMuted(); };
    return pill(
        muted, [=] { return L(muted() ? "Muet" : "Micro on"); }, "Discord", discordBlue)
        .help([=, &engine] {
            return engine.discordMicProblem().value_or(L(muted() ? "Tes potes ne t'entendent plus · clic pour te remettre"
                                                                 : "Couper ton micro pour Discord (le live t'entend toujours)"));
        });
}

View everywherePill(StudioEngine& engine)
{
    const Value<bool> muted = engine.micEverywhereMuted;
    return pill(
        muted, [=] { return L(muted() ? "Coupé" : "Micro"); }, "Partout", micGreen)
        .help([=] {
            return L(muted() ? "Ton micro est coupé dans le live et sur Discord · clic pour le remettre"
                             : "Couper ton micro partout : le live et Discord (⌃⌥V)");
        });
}

} // namespace

FloatingMute::FloatingMute(StudioEngine& engine)
    : FloatingPanel({.title = L("Bouton micro flottant"),
        .originKey = "floatingMuteOrigin",
        .size = buttonSize,
        .fallback = bottomRightCorner})
    , m_engine(engine)
    , m_timeline(engine.scheduler)
{
    setContent(Layers({
                          recBadge().anchor(Qt::AlignTop | Qt::AlignRight),
                          Row(pillGap, {discordPill(engine), everywherePill(engine)}).anchor(Qt::AlignBottom | Qt::AlignRight),
                      })
                   .color(Theme::white));
    follow<bool>(this, engine.isLive, [this](bool isLive) { resizeFromCorner(buttonSize + QSize(0, isLive ? badgeRoom : 0)); });
}

View FloatingMute::recBadge()
{
    return Row(5,
        {
            Dot([this] { return badgeRed.opacity(m_timeline.isLit() ? 1 : 0.25); }),
            Text("REC").font(11, Weight::bold),
            Text([this] { return m_timeline.elapsed(m_engine.liveStartedAt()); })
                .font(11, Weight::medium)
                .steadyDigits()
                .color(Theme::white.opacity(0.85))
                .visible([this] { return m_engine.liveStartedAt().has_value(); }),
        })
        .padding(9, 0)
        .height(badgeHeight)
        .capsule(Theme::black.opacity(0.78))
        .border(badgeRed.opacity(0.6))
        .visible(m_engine.isLive)
        .onResize([this](QSize) { updateOutline(); })
        .with([this](QWidget* widget) { m_badge = widget; });
}

QPainterPath FloatingMute::outline() const
{
    QPainterPath path;
    for (const int left : {0, pillSize.width() + pillGap})
        path.addRoundedRect(QRect({left, height() - pillSize.height()}, pillSize), pillRadius, pillRadius);
    if (height() > pillSize.height())
        path.addRoundedRect(
            QRect(width() - m_badge->width(), 0, m_badge->width(), badgeHeight), badgeHeight / 2.0, badgeHeight / 2.0);
    return path;
}

void FloatingMute::released(QPointF point)
{
    if (point.x() < width() / 2.0)
        m_engine.toggleDiscordMic();
    else
        m_engine.toggleMicEverywhere();
}

} // namespace vellmore::ui
