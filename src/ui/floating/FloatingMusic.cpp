#include "ui/floating/FloatingMusic.h"

#include "audio/AlbumPlayer.h"
#include "base/UserDefaults.h"
#include "engine/StudioEngine.h"
#include "ui/floating/FloatingMute.h"
#include "ui/kit/Kit.h"

namespace vellmore::ui {
namespace {

constexpr Color green = Color::rgb(0.12, 0.84, 0.38);
constexpr Color mutedRed = Color::rgb(0.86, 0.25, 0.27);
constexpr Color surface = Color::rgb(0.09, 0.09, 0.09);
constexpr Color white = Theme::white;

constexpr int cornerRadius = 14;
constexpr int gapAboveMute = 10;
constexpr int resizeMilliseconds = 150;
constexpr double lowestGainDB = -40;
constexpr double highestGainDB = 6;

const QString compactKey = "floatingMusicCompact";

bool wasCompact()
{
    return UserDefaults::value(compactKey).toBool();
}

QSize sizeFor(bool compact)
{
    return compact ? FloatingMusic::compactSize : FloatingMusic::fullSize;
}

/// Over the place of the mute button and its badge, whether or not they are shown.
QPoint aboveTheMuteButton(const QRect& screen)
{
    constexpr int clearance =
        FloatingPanel::screenMargin + FloatingMute::buttonSize.height() + FloatingMute::badgeRoom + gapAboveMute;
    return screen.topLeft()
        + QPoint(screen.width() - FloatingMusic::fullSize.width() - FloatingPanel::screenMargin,
            screen.height() - clearance - sizeFor(wasCompact()).height());
}

View statusIcon(const AlbumPlayer& album)
{
    return Symbol([&album] { return QString(album.isPlaying() ? "waveform" : "music.note"); }).color([&album] {
        return album.isPlaying() ? green : white.opacity(0.6);
    });
}

View skipButton(StudioEngine& engine, const char* symbol, const char* name, int step)
{
    return PlainButton(Symbol(symbol), [&engine, step] {
        engine.skipMusic(step);
    }).enabled([&engine] {
          return engine.music().current().has_value();
      }).name(name);
}

/// Play or pause, next and mute: what both layouts have.
View transport(StudioEngine& engine)
{
    const AlbumPlayer& album = engine.music();
    const Binding<bool> muted = setting(engine, &AppSettings::albumMuted);
    return Group({
        PlainButton(Symbol([&album] { return QString(album.isPlaying() ? "pause.circle.fill" : "play.circle.fill"); })
                        .font(22)
                        .color(green),
            [&engine] { engine.music().isPlaying() ? engine.pauseMusic() : engine.playMusic(); })
            .name([&album] { return L(album.isPlaying() ? "Pause" : "Lecture"); }),
        skipButton(engine, "forward.fill", "Morceau suivant", 1),
        PlainButton(Symbol([=] { return QString(muted() ? "speaker.slash.fill" : "speaker.wave.2.fill"); }).color([=] {
            return muted() ? mutedRed : white;
        }),
            [=] { muted.toggle(); })
            .width(18)
            .help([=] { return L(muted() ? "Remettre la musique" : "Couper la musique (live et casque)"); }),
    });
}

View cornerButton(const char* symbol, const char* help, Action action)
{
    return PlainButton(Symbol(symbol).font(9, Weight::bold).color(white.opacity(0.5)), std::move(action)).size(14, 18).help(help);
}

QString shownTitle(const StudioEngine& engine)
{
    const auto& tracks = engine.music().tracks();
    return engine.music().currentTitle().value_or(tracks.empty() ? L("Musique") : tracks.front().title);
}

} // namespace

FloatingMusic::FloatingMusic(StudioEngine& engine)
    : FloatingPanel({.title = L("Mini-lecteur"),
        .originKey = "floatingMusicOrigin",
        .size = sizeFor(wasCompact()),
        .fallback = aboveTheMuteButton})
    , m_engine(engine)
    , m_compact(wasCompact())
{
    m_resize.setDuration(resizeMilliseconds);
    m_resize.setEasingCurve(QEasingCurve::OutQuad);
    connect(&m_resize, &QVariantAnimation::valueChanged, this, [this](const QVariant& size) {
        if (m_resize.state() == QAbstractAnimation::Running)
            resizeFromCorner(size.toSize());
    });
    connect(&m_resize, &QVariantAnimation::finished, this, [this] { saveOrigin(); });
    setContent(Layers({When(
                          m_compact, [this] { return compactLayout(); }, [this] { return fullLayout(); })})
                   .color(white)
                   .font(13)
                   .fill(surface, cornerRadius)
                   .border(white.opacity(0.15)));
}

View FloatingMusic::compactLayout()
{
    return Row(10,
        {
            statusIcon(m_engine.music()),
            transport(m_engine),
            PlainButton(Symbol("chevron.up").font(10, Weight::bold).color(white.opacity(0.6)), [this] { setCompact(false); })
                .size(16, 22)
                .help("Agrandir le mini-lecteur"),
        })
        .align(Qt::AlignCenter)
        .size(compactSize.width(), compactSize.height())
        .help([this] { return m_engine.music().currentTitle().value_or(QString()); });
}

View FloatingMusic::fullLayout()
{
    const AlbumPlayer& album = m_engine.music();
    const Binding<double> gain = setting(m_engine, &AppSettings::albumGainDB);
    const Binding<double> wholeGain(gain, [=](double decibels) { gain.set(std::round(decibels)); });
    return Column(6,
        {
            Row(8,
                {
                    statusIcon(album).width(16),
                    Column(0,
                        {
                            Text([this] { return shownTitle(m_engine); }).font(12, Weight::semibold).lines(1),
                            Text([&album] { return L(album.isPlaying() ? "Dans le live" : "En pause"); })
                                .font(9)
                                .color(white.opacity(0.6)),
                        }),
                    Spacer(4),
                    cornerButton("chevron.down", "Réduire le mini-lecteur", [this] { setCompact(true); }),
                    cornerButton("xmark", "Cacher le mini-lecteur (le remettre : panneau Son → Musique)",
                        [this] { setting(m_engine, &AppSettings::floatingMusic).set(false); }),
                }),
            Row(10,
                {
                    skipButton(m_engine, "backward.fill", "Morceau précédent", -1),
                    transport(m_engine),
                    Slider(wholeGain, lowestGainDB, highestGainDB).mini().tint(green).help("Volume de la musique dans le live"),
                }),
        })
        .align(Qt::AlignVCenter)
        .padding(12, 0)
        .size(fullSize.width(), fullSize.height());
}

void FloatingMusic::setCompact(bool compact)
{
    m_compact = compact;
    UserDefaults::setValue(compactKey, compact);
    m_resize.stop();
    m_resize.setKeyValues({{0, size()}, {1, sizeFor(compact)}});
    m_resize.start();
}

QPainterPath FloatingMusic::outline() const
{
    QPainterPath path;
    path.addRoundedRect(rect(), cornerRadius, cornerRadius);
    return path;
}

} // namespace vellmore::ui
