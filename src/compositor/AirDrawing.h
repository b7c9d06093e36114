// Drawing in the air: a pointing index finger leaves glowing strokes on the camera's picture, and an open hand erases them.
// `track` and `image` belong to the render thread and never wait for the analysis, which has its own queue.
// Any thread may call the rest.
#pragma once

#include "base/SerialQueue.h"
#include "model/FeatureSettings.h"
#include "platform/gfx/Picture.h"
#include "platform/vision/Vision.h"

namespace vellmore {

class AirDrawing {
public:
    using Style = AirDrawingStyle;

    explicit AirDrawing(std::function<double()> now = hostSeconds);

    void setStyle(const Style& style);
    void clear();

    /// Looks for a hand in the frame, unless the last one is still being analysed.
    void track(const Frame& frame);
    /// Takes in what one frame showed.
    void observe(const std::optional<vision::HandPose>& hand);
    /// The strokes, laid out for a camera picture of that extent. Empty when there are none.
    gfx::Picture image(const QRectF& extent);

private:
    struct Point {
        QPointF position; ///< In fractions of the frame.
        double time = 0;
    };
    using Stroke = std::vector<Point>;

    void drawTo(QPointF fingertip);
    void holdOpenHand();
    void dropFadedPoints();
    static gfx::Picture draw(const std::vector<Stroke>& strokes, const Style& style, const QRectF& extent);

    const std::function<double()> m_now;

    std::mutex m_lock;
    bool m_busy = false;
    std::vector<Stroke> m_strokes;
    std::optional<QPointF> m_smoothed; ///< Where the pen is, while it is drawing.
    std::optional<double> m_openSince;
    Style m_style;
    int m_version = 0;
    double m_lastFadeCheck = 0;

    // Render thread.
    std::uint64_t m_lastSerial = 0;
    struct {
        int version = -1;
        QRectF extent;
        gfx::Picture picture;
    } m_cache;

    std::optional<vision::HandModel> m_model; ///< On the queue only.
    SerialQueue m_queue{"korvi.airdrawing"};
};

} // namespace vellmore
