// The clear layer over the preview in which elements are selected, moved and resized. It is one painted widget, larger than the
// picture, because knobs and tags stick out of their frames. Main thread only.
#include "engine/StudioEngine.h"
#include "ui/editor/ElementMenus.h"
#include "ui/editor/HandleDrag.h"
#include "ui/editor/PreviewViews.h"
#include "ui/kit/Events.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/detail/Layout.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWidget>

#include <cmath>

namespace vellmore::ui {

namespace {

constexpr int letterSize = 10;
constexpr double plateRadius = 3;
constexpr double symbolSide = 12;
constexpr double buttonPadding = 6;
constexpr double buttonGap = 4;

bool offersFill(const EditHandle& handle)
{
    return handle.fillButton == EditHandle::FillButton::fill;
}

QString buttonTitle(const EditHandle& handle)
{
    return !handle.hasRoomForButtonTitle() ? QString() : L(offersFill(handle) ? "Plein cadre" : "Réduire");
}

void paintPlate(QPainter& painter, const QRectF& plate)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(Theme::text));
    painter.drawRoundedRect(plate, plateRadius, plateRadius);
    painter.setPen(QColor(Theme::background));
}

class EditorWidget final : public QWidget {
public:
    EditorWidget(StudioEngine& engine, QWidget* picture)
        : m_engine(engine)
        , m_picture(picture)
    {
        setMouseTracking(true);
        filterEvents(picture, [size = m_pictureSize, picture](QEvent* event) {
            if (event->type() == QEvent::Resize)
                size.set(picture->size());
            return false;
        });
        observe(
            this, [this] { readHandles(); }, [this] { handlesChanged(); });
        follow<Subject>(
            this, [this] { return subject(); }, [this](const Subject&) { subjectChanged(); });
    }

private:
    enum class Grip { background, body, knob, button };
    struct Hit {
        Grip grip = Grip::background;
        EditorSelection element = {};
        bool operator==(const Hit&) const = default;
    };
    struct Press {
        Hit hit;
        QPointF origin; // in the window, since the picture may move meanwhile
        bool isSecond = false;
    };
    struct Subject {
        Uuid sceneID;
        CanvasFormat format;
        std::optional<EditorSelection> selection;
        bool operator==(const Subject&) const = default;
    };

    // ---- Following the studio ----

    Subject subject() const { return {m_engine.editingScene().id, m_engine.settings().previewFormat, m_engine.selection()}; }

    void readHandles()
    {
        const SceneFormat& content = m_engine.editedFormat();
        m_handles = editHandles(content, m_engine.settings(), m_engine.screenAspect(content.screenSource), m_pictureSize());
    }

    void handlesChanged()
    {
        if (m_drag && (m_drag->isStale() || !handleOf(m_drag->element())))
            endGesture();
        update();
    }

    void subjectChanged()
    {
        m_clicked.reset();
        if (!m_drag)
            m_press.reset();
        update();
    }

    const EditHandle* handleOf(const std::optional<EditorSelection>& element) const
    {
        const auto found = std::ranges::find_if(m_handles, [&](const EditHandle& handle) { return handle.element == element; });
        return found == m_handles.end() ? nullptr : &*found;
    }

    const EditHandle* selectedHandle() const { return handleOf(m_clicked ? m_clicked : m_engine.selection()); }

    // ---- The pointer ----

    QPointF pictureOrigin() const { return m_picture->mapTo(window(), QPoint()) - mapTo(window(), QPoint()); }

    /// The knob and the button come first: they are all that can be seen.
    Hit hitAt(QPointF position) const
    {
        const QPointF point = position - pictureOrigin();
        if (const EditHandle* selected = selectedHandle()) {
            if (selected->fillButton && buttonFrame(*selected).contains(point))
                return {Grip::button, selected->element};
            if (selected->resize && selected->knob().contains(point))
                return {Grip::knob, selected->element};
        }
        const auto top = std::find_if(
            m_handles.rbegin(), m_handles.rend(), [=](const EditHandle& handle) { return handle.bounds().contains(point); });
        return top == m_handles.rend() ? Hit{} : Hit{Grip::body, top->element};
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        endGesture();
        if (event->button() != Qt::LeftButton)
            return;
        const Hit hit = hitAt(event->position());
        const bool isSecond = event->type() == QEvent::MouseButtonDblClick && hit == m_lastHit;
        m_press = Press{hit, event->scenePosition(), isSecond};
        m_lastHit = hit;
        m_selectLater.cancel();
        if (m_clicked != hit.element || hit.grip == Grip::background)
            m_clicked.reset();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Without the button, its release has gone to another window.
        if (!(event->buttons() & Qt::LeftButton))
            endGesture();
        if (!m_press)
            return showCursorFor(hitAt(event->position()).grip);
        const QPointF translation = event->scenePosition() - m_press->origin;
        if (!m_drag && std::hypot(translation.x(), translation.y()) >= 1)
            startDrag(m_press->hit);
        if (m_drag) {
            m_drag->moveTo(translation);
            update();
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        const std::optional<Press> click = m_drag ? std::nullopt : m_press;
        const Hit released = hitAt(event->position());
        endGesture();
        if (click && click->hit == released)
            clicked(*click);
    }

    void startDrag(const Hit& hit)
    {
        const EditHandle* handle = handleOf(hit.element);
        if (!handle || (hit.grip != Grip::body && hit.grip != Grip::knob))
            return;
        if (const EditHandle::Drag edit = hit.grip == Grip::knob ? handle->resize : handle->move) {
            select(hit.element);
            m_drag.emplace(m_engine, hit.element, edit);
        }
    }

    void endGesture()
    {
        m_press.reset();
        m_drag.reset();
        if (m_clicked && !m_selectLater.isActive())
            select(m_clicked);
    }

    void clicked(const Press& click)
    {
        const Hit& hit = click.hit;
        if (hit.grip == Grip::background)
            return select(std::nullopt);
        if (hit.grip == Grip::body && !click.isSecond)
            return selectSoon(hit.element);
        select(hit.element);
        if (const EditHandle* handle = handleOf(hit.element); handle && handle->autoFit && hit.grip != Grip::knob)
            m_engine.editFormat(handle->autoFit);
    }

    void select(std::optional<EditorSelection> element)
    {
        m_clicked.reset();
        m_engine.selection = element;
        update();
    }

    /// Selecting opens an inspector, which moves the picture from under the second click of a double click. So the frame shows
    /// at once, and the selection waits.
    void selectSoon(EditorSelection element)
    {
        m_clicked = element;
        m_selectLater = m_engine.scheduler.after(QApplication::doubleClickInterval() / 1000.0, [this] {
            if (m_clicked)
                select(m_clicked);
        });
        update();
    }

    void showCursorFor(Grip grip)
    {
        setCursor(grip == Grip::knob ? Qt::SizeFDiagCursor : grip == Grip::button ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }

    void contextMenuEvent(QContextMenuEvent* event) override
    {
        endGesture();
        if (const Hit hit = hitAt(event->pos()); hit.grip != Grip::background)
            showMenu(this, event->globalPos(), [&](Menu& menu) { fillHandleMenu(menu, m_engine, hit.element); });
    }

    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
        case QEvent::WindowBlocked: endGesture(); break;
        case QEvent::ToolTip: showHelp(*static_cast<QHelpEvent*>(event)); return true;
        default: break;
        }
        return QWidget::event(event);
    }

    void showHelp(const QHelpEvent& event)
    {
        if (hitAt(event.pos()).grip != Grip::button)
            return QToolTip::hideText();
        QToolTip::showText(
            event.globalPos(), L("Mettre cette caméra sur toute l'image (16:9 ou 9:16), ou la remettre en petit"), this);
    }

    // ---- Painting ----

    QFont lettering(QFont::Weight weight) const
    {
        QFont small = font();
        small.setPixelSize(letterSize);
        small.setWeight(weight);
        return small;
    }

    QRectF buttonFrame(const EditHandle& handle) const
    {
        const QFontMetricsF metrics(lettering(QFont::Medium));
        const QString title = buttonTitle(handle);
        const double titleWidth = title.isEmpty() ? 0 : buttonGap + std::ceil(metrics.horizontalAdvance(title));
        return handle.buttonFrame({2 * buttonPadding + symbolSide + titleWidth, std::ceil(metrics.height()) + 4});
    }

    void paintEvent(QPaintEvent*) override
    {
        const EditHandle* handle = selectedHandle();
        if (!handle)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Between two updates of the engine, the frame alone follows the pointer.
        const bool isMoving = m_drag && m_press && m_press->hit.grip == Grip::body;
        painter.translate(pictureOrigin() + (isMoving ? m_drag->lead().toPoint() : QPoint()));
        painter.setPen(QPen(QColor(Theme::text), 1));
        painter.drawRoundedRect(QRectF(handle->bounds().toRect()).adjusted(0.5, 0.5, -0.5, -0.5), handle->radius, handle->radius);
        if (handle->fillButton)
            paintButton(painter, *handle);
        paintTag(painter, *handle);
        if (handle->resize)
            paintKnob(painter, *handle);
    }

    void paintButton(QPainter& painter, const EditHandle& handle) const
    {
        const QRectF plate = buttonFrame(handle).toRect();
        paintPlate(painter, plate);
        const QRectF symbol(plate.left() + buttonPadding, plate.top(), symbolSide, plate.height());
        painter.setFont(lettering(QFont::Medium));
        painter.drawText(plate.adjusted(buttonPadding + symbolSide + buttonGap, 0, 0, 0), Qt::AlignVCenter, buttonTitle(handle));
        paintSymbol(painter, offersFill(handle) ? "arrow.up.left.and.arrow.down.right" : "arrow.down.right.and.arrow.up.left",
            symbol, Theme::background);
    }

    void paintTag(QPainter& painter, const EditHandle& handle) const
    {
        painter.setFont(lettering(QFont::Normal));
        const QSize text = painter.fontMetrics().size(Qt::TextSingleLine, handle.label);
        const QRectF plate = handle.tagFrame(text.grownBy({5, 1, 5, 1})).toRect();
        paintPlate(painter, plate);
        painter.drawText(plate, Qt::AlignCenter | Qt::TextSingleLine, handle.label);
    }

    static void paintKnob(QPainter& painter, const EditHandle& handle)
    {
        constexpr double radius = 7;
        painter.setPen(QPen(QColor(Theme::background), 1.5));
        painter.setBrush(QColor(Theme::text));
        painter.drawEllipse(handle.knob().center(), radius, radius);
    }

    StudioEngine& m_engine;
    QWidget* const m_picture;
    const State<QSize> m_pictureSize;
    std::vector<EditHandle> m_handles;
    std::optional<Press> m_press;
    Hit m_lastHit;
    std::optional<HandleDrag> m_drag;
    std::optional<EditorSelection> m_clicked;
    Timer m_selectLater;
};

} // namespace

View SceneEditor(StudioEngine& engine, QWidget* picture, View notices)
{
    auto* editor = new EditorWidget(engine, picture);
    // As a child, it hands the pointer events that it ignores to the editor.
    notices.widget()->setMouseTracking(true);
    return View(filled(editor, layersLayout(false), {notices})).fillWidth().fillHeight().name("Éditeur de scène");
}

} // namespace vellmore::ui
