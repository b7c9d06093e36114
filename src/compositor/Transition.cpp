#include "compositor/Transition.h"

namespace vellmore {
namespace {

constexpr double zoomGrowth = 0.35;
constexpr double wipeEdgeWidth = 4;
constexpr float wipeEdgeOpacity = 0.35F;

gfx::Picture dissolve(const gfx::Picture& from, const gfx::Picture& to, double t)
{
    return to.faded(t).over(from);
}

gfx::Picture mix(TransitionStyle style, const gfx::Picture& from, const gfx::Picture& to, double t, const QRectF& canvas)
{
    const gfx::Picture black(Qt::black, canvas);
    const double travelled = t * canvas.width();
    switch (style) {
    case TransitionStyle::fade: return dissolve(from, to, t);
    case TransitionStyle::fadeBlack: return t < 0.5 ? dissolve(from, black, 2 * t) : dissolve(black, to, 2 * t - 1);
    case TransitionStyle::slide:
        return to.translated({canvas.width() - travelled, 0}).over(from.translated({-travelled, 0}).over(black));
    case TransitionStyle::wipe: {
        const QRectF edge(travelled - wipeEdgeWidth / 2, 0, wipeEdgeWidth, canvas.height());
        return gfx::Picture(QColor::fromRgbF(1, 1, 1, wipeEdgeOpacity), edge)
            .over(to.cropped({0, 0, travelled, canvas.height()}).over(from));
    }
    case TransitionStyle::zoom: return dissolve(from.scaledAbout(canvas.center(), 1 + zoomGrowth * t), to, t);
    case TransitionStyle::cut:
    case TransitionStyle::stinger: break;
    }
    return to;
}

} // namespace

gfx::Picture transition(
    TransitionStyle style, const gfx::Picture& from, const gfx::Picture& to, double progress, const QRectF& canvas)
{
    return mix(style, from, to, progress * progress * (3 - 2 * progress), canvas).cropped(canvas);
}

} // namespace vellmore
