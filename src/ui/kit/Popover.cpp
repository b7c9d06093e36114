// Popovers. They are drawn inside their window rather than as windows of their own, which needs neither a
// compositor nor a pointer grab, and lets them open menus and dialogs. Main thread only.
#include "ui/kit/Containers.h"
#include "ui/kit/Dialogs.h"
#include "ui/kit/detail/Surface.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vellmore::ui {

namespace {

/// Around the bubble: room for the arrow and the shadow.
constexpr int rim = 12;
constexpr int arrowLength = 8;
constexpr int cornerRadius = 12;

int limited(int value, int low, int high)
{
    return std::max(low, std::min(value, high));
}

class Bubble final : public QWidget {
public:
    Bubble(QWidget* anchor, Edge edge, View content, Action dismiss)
        : QWidget(anchor->window())
        , m_anchor(anchor)
        , m_edge(edge)
        , m_dismiss(std::move(dismiss))
    {
        setAttribute(Qt::WA_NoMousePropagation);
        setContentsMargins(rim, rim, rim, rim);
        filled(this, layersLayout(true), {Scroll(content)});
        m_filter = filterApplicationEvents(this, [this](QWidget& receiver, QEvent* event) { return watch(receiver, event); });
        reposition();
        show();
    }
    // Before the widgets inside go, whose last events would otherwise reach a bubble that is no longer one.
    ~Bubble() override { delete m_filter; }

private:
    bool watch(QWidget& receiver, QEvent* event)
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (m_anchor && (&receiver == m_anchor || receiver.isAncestorOf(m_anchor)))
                QCoreApplication::postEvent(this, new QEvent(QEvent::LayoutRequest));
            return false;
        case QEvent::KeyPress:
            if (receiver.window() != window() || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
                return false;
            m_dismiss();
            return true;
        case QEvent::MouseButtonPress: return receiver.window() == window() && pressedOutside(receiver);
        default: return false;
        }
    }

    /// The press that closes a popover does nothing else: on its own button it would open it again.
    bool pressedOutside(const QWidget& receiver)
    {
        if (isInsidePopover(&receiver))
            return false;
        m_dismiss();
        return true;
    }

    QRect frameAt(Edge edge, const QRect& target, QSize size) const
    {
        QRect frame(QPoint(), size);
        frame.moveCenter(target.center());
        const int overlap = rim - arrowLength - 2;
        switch (edge) {
        case Edge::top: frame.moveBottom(target.top() + overlap); break;
        case Edge::bottom: frame.moveTop(target.bottom() - overlap); break;
        case Edge::leading: frame.moveRight(target.left() + overlap); break;
        case Edge::trailing: frame.moveLeft(target.right() - overlap); break;
        }
        return frame;
    }

    /// On the edge asked for; failing that on the opposite one, beside the anchor, or over it.
    void reposition()
    {
        if (!m_anchor)
            return;
        const QRect room = window()->rect();
        const QRect target(m_anchor->mapTo(window(), QPoint()), m_anchor->size());
        const int width = std::min(widthOf(this).ideal, room.width());
        const QSize size(width, std::min(heightOf(this, width).ideal, room.height()));
        const auto fitted = [&](Edge edge) {
            const QRect frame = frameAt(edge, target, size);
            return QRect(
                {limited(frame.x(), 0, room.width() - width), limited(frame.y(), 0, room.height() - size.height())}, size);
        };
        const Edge edges[] = {m_edge, Edge((int(m_edge) + 2) % 4), Edge::leading, Edge::trailing};
        const auto clear = std::ranges::find_if(
            edges, [&](Edge edge) { return !fitted(edge).marginsRemoved(contentsMargins()).intersects(target); });
        m_shownEdge = clear != std::end(edges) ? std::optional(*clear) : std::nullopt;
        setGeometry(fitted(m_shownEdge.value_or(m_edge)));
        m_aim = target.center() - pos();
        update();
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            reposition();
        return QWidget::event(event);
    }

    QPolygonF arrow(Edge edge) const
    {
        const QRect body = contentsRect();
        const int keepOff = cornerRadius + arrowLength;
        const int x = limited(m_aim.x(), body.left() + keepOff, body.right() - keepOff);
        const int y = limited(m_aim.y(), body.top() + keepOff, body.bottom() - keepOff);
        const QPointF bases[] = {
            QPointF(x, body.bottom()), QPointF(body.right(), y), QPointF(x, body.top() + 1), QPointF(body.left() + 1, y)};
        const QPointF directions[] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
        const QPointF base = bases[int(edge)];
        const QPointF out = directions[int(edge)] * (arrowLength + 1);
        return QPolygonF({base - out.transposed(), base + out, base + out.transposed(), base - out.transposed()});
    }

    /// Drawn once for each place, since a bubble over a preview is painted again with each frame.
    void paintEvent(QPaintEvent*) override
    {
        const double scale = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * scale).toSize();
        if (m_backdrop.size() != pixels || m_backdropEdge != m_shownEdge || m_backdropAim != m_aim) {
            m_backdrop = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_backdrop.setDevicePixelRatio(scale);
            m_backdrop.fill(Qt::transparent);
            QPainter painter(&m_backdrop);
            paintBackdrop(painter);
            m_backdropEdge = m_shownEdge;
            m_backdropAim = m_aim;
        }
        QPainter(this).drawImage(0, 0, m_backdrop);
    }

    void paintBackdrop(QPainter& painter) const
    {
        const QRectF body = QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5);
        for (int spread = 2; spread < rim; spread += 2)
            paintRounded(
                painter, body.adjusted(-spread, 2 - spread, spread, spread), cornerRadius + spread, Theme::black.opacity(0.07));
        QPainterPath outline;
        outline.addRoundedRect(body, cornerRadius, cornerRadius);
        if (m_shownEdge) {
            QPainterPath tip;
            tip.addPolygon(arrow(*m_shownEdge));
            outline |= tip;
        }
        painter.setPen(QColor(Theme::lineStrong));
        painter.setBrush(QColor(Theme::panel));
        painter.drawPath(outline);
    }

    QPointer<QWidget> m_anchor;
    const Edge m_edge;
    Action m_dismiss;
    QObject* m_filter = nullptr;
    std::optional<Edge> m_shownEdge;
    QPoint m_aim;
    QImage m_backdrop;
    std::optional<Edge> m_backdropEdge;
    QPoint m_backdropAim;
};

} // namespace

bool isInsidePopover(const QWidget* widget)
{
    while (widget && !dynamic_cast<const Bubble*>(widget))
        widget = widget->parentWidget();
    return widget != nullptr;
}

View View::popover(Binding<bool> shown, Builder build, Edge edge)
{
    struct Holder {
        ~Holder() { delete bubble.data(); }
        QPointer<QWidget> bubble;
    };
    QWidget* anchor = widget();
    const State<bool> isOnScreen(false);
    follow<bool>(
        anchor, [=] { return isOnScreen() && shown(); },
        [=, holder = std::make_shared<Holder>()](bool isWanted) {
            delete holder->bubble.data();
            if (isWanted)
                holder->bubble = new Bubble(anchor, edge, build(), [shown] { shown.set(false); });
        });
    return onAppear([=] { isOnScreen.set(true); }).onDisappear([=] { isOnScreen.set(false); });
}

} // namespace vellmore::ui
