#include "ui/floating/FloatingPanel.h"

#include "base/UserDefaults.h"
#include "platform/desktop/WindowHints.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

namespace vellmore::ui {
namespace {

bool isWayland()
{
    return QGuiApplication::platformName().startsWith("wayland");
}

std::optional<QPoint> parsePoint(const QString& text)
{
    static const QRegularExpression form(R"(^\{(-?\d{1,6})(?:\.\d*)?, *(-?\d{1,6})(?:\.\d*)?\}$)");
    const auto match = form.match(text);
    return match.hasMatch() ? std::optional(QPoint(match.captured(1).toInt(), match.captured(2).toInt())) : std::nullopt;
}

QRegion pixelsInside(const QPainterPath& path, QSize size)
{
    QBitmap bitmap(size);
    bitmap.clear();
    QPainter(&bitmap).fillPath(path, Qt::color1);
    return bitmap;
}

} // namespace

std::optional<QPoint> restoredPosition(QRect saved, const QList<QRect>& screens, int overhang)
{
    for (const QRect& screen : screens) {
        if (screen.intersects(saved)) {
            return QPoint(std::min(std::max(saved.x(), screen.x()), screen.x() + screen.width() - saved.width()),
                std::max(std::min(saved.y(), screen.y() + screen.height() + overhang - saved.height()), screen.y()));
        }
    }
    return std::nullopt;
}

FloatingPanel::FloatingPanel(Options options)
    : m_options(std::move(options))
    , m_isBlended(desktop::blendsTranslucentWindows())
{
    // X11 window managers put a full-screen game above every window that they manage, even one that asks to
    // stay on top. So there the panel goes unmanaged, which also shows it on every desktop.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    setWindowFlag(Qt::BypassWindowManagerHint, !isWayland());
    for (const auto attribute : {Qt::WA_TranslucentBackground, Qt::WA_ShowWithoutActivating, Qt::WA_AlwaysShowToolTips})
        setAttribute(attribute);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(m_options.title);
    setAccessibleName(m_options.title);

    setFixedSize(m_options.size); // Which also tells a tiling desktop to let it float.
    place();
    connect(qApp, &QGuiApplication::screenRemoved, this, &FloatingPanel::place, Qt::QueuedConnection);
}

void FloatingPanel::place()
{
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const auto corner = parsePoint(UserDefaults::value(m_options.originKey).toString());
    const auto restored =
        corner ? restoredPosition(QRect(*corner - QPoint(0, height()), size()), screens, m_options.overhang) : std::nullopt;

    constexpr QRect assumedScreen(0, 0, 1440, 900);
    const QScreen* main = QGuiApplication::primaryScreen();
    move(restored.value_or(m_options.fallback(main ? main->availableGeometry() : assumedScreen)));
}

void FloatingPanel::saveOrigin()
{
    UserDefaults::setValue(m_options.originKey, formatText("{%d, %d}", x(), y() + height()));
}

void FloatingPanel::setContent(View content)
{
    m_content = content.widget();
    m_content->setParent(this);
    m_content->setGeometry(rect());
}

void FloatingPanel::resizeFromCorner(QSize size)
{
    QRect area({}, size);
    area.moveBottomRight(geometry().bottomRight());
    setMinimumSize(size.boundedTo(this->size()));
    setMaximumSize(size.expandedTo(this->size()));
    setGeometry(area);
    setFixedSize(size);
}

void FloatingPanel::updateOutline()
{
    const QPainterPath path = outline();
    setMask(m_isBlended ? QRegion(path.boundingRect().toAlignedRect()) : pixelsInside(path, size()));
}

void FloatingPanel::resizeEvent(QResizeEvent*)
{
    m_content->setGeometry(rect());
    updateOutline();
}

void FloatingPanel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPoint = event->position();
    m_dragged = false;
    pressed(event->position());
}

void FloatingPanel::startDrag()
{
    m_dragged = true;
    dragStarted();
    // A Wayland window cannot place itself: the desktop takes the pointer over, release included.
    if (isWayland() && windowHandle()->startSystemMove())
        m_pressPoint.reset();
}

void FloatingPanel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressPoint && !m_dragged && QLineF(*m_pressPoint, event->position()).length() > m_options.dragDistance)
        startDrag();
    if (m_pressPoint && m_dragged)
        move((event->globalPosition() - *m_pressPoint).toPoint());
}

void FloatingPanel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !std::exchange(m_pressPoint, std::nullopt))
        return;
    if (m_dragged)
        saveOrigin();
    else
        released(event->position());
}

} // namespace vellmore::ui
