#include "compositor/AirDrawing.h"

#include "model/ColorHex.h"
#include "platform/gfx/Effects.h"

#include <QLineF>

#include <algorithm>

namespace vellmore {
namespace {

constexpr double leastJointConfidence = 0.3;
constexpr double leastFingertipConfidence = 0.4;
/// A finger is extended when its tip is this much further from the wrist than its middle joint.
constexpr double extendedReach = 1.15;
constexpr double newPositionWeight = 0.55;
constexpr double shortestStep = 0.002;
constexpr double eraseHoldTime = 0.6;
constexpr double fadeInterval = 0.1;
constexpr double widestBitmap = 960;
constexpr QColor fallbackColor(100, 210, 255);

enum class Gesture { none, pointing, openHand };

double distance(QPointF a, QPointF b)
{
    return QLineF(a, b).length();
}

Gesture gestureOf(const vision::HandPose& hand)
{
    if (hand.wrist.confidence <= leastJointConfidence || hand.index.tip.confidence <= leastFingertipConfidence)
        return Gesture::none;
    const auto isExtended = [wrist = hand.wrist.position](const vision::HandPose::Finger& finger) {
        return std::min(finger.tip.confidence, finger.middleJoint.confidence) > leastJointConfidence
            && distance(finger.tip.position, wrist) > extendedReach * distance(finger.middleJoint.position, wrist);
    };
    if (isExtended(hand.index) && !isExtended(hand.middle) && !isExtended(hand.ring))
        return Gesture::pointing;
    const std::array fingers{hand.index, hand.middle, hand.ring, hand.little};
    return std::ranges::all_of(fingers, isExtended) ? Gesture::openHand : Gesture::none;
}

QColor withAlpha(QColor color, float alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

AirDrawing::AirDrawing(std::function<double()> now)
    : m_now(std::move(now))
{
}

void AirDrawing::setStyle(const Style& style)
{
    const std::lock_guard guard(m_lock);
    if (std::exchange(m_style, style) != style)
        ++m_version;
}

void AirDrawing::clear()
{
    const std::lock_guard guard(m_lock);
    m_strokes.clear();
    m_smoothed.reset();
    ++m_version;
}

void AirDrawing::track(const Frame& frame)
{
    const std::lock_guard guard(m_lock);
    if (m_busy || std::exchange(m_lastSerial, frame->serial()) == frame->serial())
        return;
    m_busy = true;
    m_queue.post([this, frame] {
        if (!m_model)
            m_model.emplace();
        observe(m_model->pose(*frame));
        const std::lock_guard done(m_lock);
        m_busy = false;
    });
}

void AirDrawing::observe(const std::optional<vision::HandPose>& hand)
{
    const Gesture gesture = hand ? gestureOf(*hand) : Gesture::none;
    const std::lock_guard guard(m_lock);
    if (gesture == Gesture::pointing)
        drawTo(hand->index.tip.position);
    else
        m_smoothed.reset();
    if (gesture == Gesture::openHand)
        holdOpenHand();
    else
        m_openSince.reset();
}

void AirDrawing::drawTo(QPointF fingertip)
{
    if (!m_smoothed || m_strokes.empty())
        m_strokes.emplace_back();
    m_smoothed = m_smoothed ? newPositionWeight * fingertip + (1 - newPositionWeight) * *m_smoothed : fingertip;
    Stroke& stroke = m_strokes.back();
    if (!stroke.empty() && distance(stroke.back().position, *m_smoothed) < shortestStep)
        return;
    stroke.push_back({*m_smoothed, m_now()});
    ++m_version;
}

void AirDrawing::holdOpenHand()
{
    if (!m_openSince) {
        m_openSince = m_now();
    } else if (m_now() - *m_openSince > eraseHoldTime && !m_strokes.empty()) {
        m_strokes.clear();
        ++m_version;
    }
}

void AirDrawing::dropFadedPoints()
{
    const double now = m_now();
    if (!(m_style.fade > 0) || now - m_lastFadeCheck <= fadeInterval)
        return;
    m_lastFadeCheck = now;
    for (Stroke& stroke : m_strokes) {
        if (std::erase_if(stroke, [&](const Point& point) { return now - point.time >= m_style.fade; }) > 0)
            ++m_version;
    }
    std::erase_if(m_strokes, [](const Stroke& stroke) { return stroke.empty(); });
}

gfx::Picture AirDrawing::image(const QRectF& extent)
{
    std::unique_lock guard(m_lock);
    dropFadedPoints();
    if (m_strokes.empty() || !gfx::isDrawable(extent))
        return {};
    if (m_cache.version != m_version || m_cache.extent != extent) {
        const std::vector<Stroke> strokes = m_strokes;
        const Style style = m_style;
        const int version = m_version;
        guard.unlock();
        m_cache = {version, extent, draw(strokes, style, extent)};
    }
    return m_cache.picture;
}

gfx::Picture AirDrawing::draw(const std::vector<Stroke>& strokes, const Style& style, const QRectF& extent)
{
    const QSize size = (extent.size() * std::min(1.0, widestBitmap / extent.width())).toSize().expandedTo({1, 1});
    std::vector<std::vector<QPointF>> lines;
    for (const Stroke& stroke : strokes) {
        auto& line = lines.emplace_back();
        for (const Point& point : stroke)
            line.emplace_back(point.position.x() * size.width(), point.position.y() * size.height());
    }

    const QColor color = colorFromHex(style.colorHex).value_or(fallbackColor);
    const double width = std::max(2.0, std::min(style.width, 1.0) * size.height());
    const gfx::Pen haloSource{withAlpha(color, 0.85F * 0.9F), 1.6 * width};
    const gfx::Pen glow{withAlpha(color, 0.85F), 1.6 * width};
    const gfx::Pen body{color, width};
    const gfx::Pen core{withAlpha(Qt::white, 0.9F), 0.35 * width};
    const std::vector<gfx::Picture> pictures = gfx::stroked(lines, size, {{haloSource}, {glow, body, core}});
    return pictures[1].over(gfx::blurred(pictures[0], 1.25 * width)).stretchedTo(extent);
}

} // namespace vellmore
