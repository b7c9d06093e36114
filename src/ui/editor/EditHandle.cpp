#include "ui/editor/EditHandle.h"

#include "base/Text.h"
#include "compositor/TextRenderer.h"
#include "model/AppSettings.h"

#include <algorithm>
#include <cmath>

namespace vellmore::ui {

namespace {

constexpr double largestExtent = 1.5;
constexpr double insetRadius = 0.06;
constexpr FrameBox smallBox{0.04, 0.62, 0.26, 0.33};
/// Between a handle's outline and the tag or button inside it.
constexpr double innerMargin = 4;

using StoreBox = std::function<void(SceneFormat&, const FrameBox&)>;

/// Does nothing once the item has gone.
template <class Item, class Edit>
void editItem(std::vector<Item>& items, const Uuid& id, Edit edit)
{
    if (const auto found = std::ranges::find(items, id, &Item::id); found != items.end())
        edit(*found);
}

QRectF inPoints(const FrameBox& box, QSizeF size)
{
    return {box.x * size.width(), box.y * size.height(), box.width * size.width(), box.height * size.height()};
}

EditHandle boxHandle(const FrameBox& box, EditorSelection element, const QString& label, QSizeF size, const StoreBox& store)
{
    constexpr double smallestExtent = 0.05;
    return {
        .element = element,
        .label = label,
        .frame = inPoints(box, size),
        .move =
            [=](SceneFormat& content, QPointF by) {
                store(content,
                    {snapOrigin(box.x + by.x() / size.width(), box.width), snapOrigin(box.y + by.y() / size.height(), box.height),
                        box.width, box.height});
            },
        .resize =
            [=](SceneFormat& content, QPointF by) {
                store(content,
                    {box.x, box.y, std::clamp(box.width + by.x() / size.width(), smallestExtent, largestExtent),
                        std::clamp(box.height + by.y() / size.height(), smallestExtent, largestExtent)});
            },
        .autoFit = [=](SceneFormat& content) { store(content, box == FrameBox::full() ? smallBox : FrameBox::full()); },
    };
}

EditHandle fieldHandle(
    const SceneFormat& content, FrameBox SceneFormat::*field, EditorSelection element, const char* label, QSizeF size)
{
    return boxHandle(
        content.*field, element, L(label), size, [=](SceneFormat& edited, const FrameBox& box) { edited.*field = box; });
}

EditHandle cameraHandle(const SceneFormat& content, FrameBox SceneFormat::*field, EditorSelection element, const char* label,
    bool isRounded, QSizeF size)
{
    EditHandle handle = fieldHandle(content, field, element, label, size);
    handle.radius = isRounded ? std::min(handle.frame.width(), handle.frame.height()) * insetRadius : 0;
    handle.fillButton = content.*field == FrameBox::full() ? EditHandle::FillButton::shrink : EditHandle::FillButton::fill;
    return handle;
}

template <class Item>
EditHandle itemHandle(
    const Item& item, std::vector<Item> SceneFormat::*list, EditorSelection element, const QString& label, QSizeF size)
{
    return boxHandle(item.box, element, label, size, [list, id = item.id](SceneFormat& content, const FrameBox& box) {
        editItem(content.*list, id, [&](Item& stored) { stored.box = box; });
    });
}

/// Only the height at which the band lies can change.
EditHandle captionHandle(const SceneFormat& content, double letterSize, QSizeF canvas, QSizeF size)
{
    constexpr double bandInLetters = 2.6;
    const double height = std::min(letterSize * std::min(canvas.width() / canvas.height(), 1.0) * bandInLetters, 0.5);
    return boxHandle({0.07, content.captionY - height / 2, 0.86, height}, EditorSelection::captions(), L("Sous-titres"), size,
        [=](SceneFormat& edited, const FrameBox& box) { edited.captionY = std::clamp(box.y + height / 2, 0.05, 0.95); });
}

EditHandle screenHandle(const SceneFormat& content, double screenAspect, QSizeF canvas, QSizeF size)
{
    constexpr double smallestWidth = 0.08;
    constexpr double edgeInset = 3;
    const double aspect = content.croppedAspect(screenAspect);
    const ScreenFrame placed = content.screenFrame(aspect, canvas);
    const FrameBox box = content.screenBox;
    const double height = aspect * box.width * canvas.width() / canvas.height();
    EditHandle handle{
        .element = EditorSelection::screen(),
        .label = content.screenSource.label(),
        .frame =
            placed.fill ? QRectF({}, size).adjusted(edgeInset, edgeInset, -edgeInset, -edgeInset) : inPoints(placed.box, size),
        .move =
            [=](SceneFormat& edited, QPointF by) {
                edited.screenBox.x = snapOrigin(box.x + by.x() / size.width(), box.width);
                edited.screenBox.y = snapOrigin(box.y + by.y() / size.height(), height);
            },
    };
    if (!placed.main) {
        handle.resize = [=](SceneFormat& edited, QPointF by) {
            edited.screenBox.width = std::clamp(box.width + by.x() / size.width(), smallestWidth, largestExtent);
        };
    }
    return handle;
}

/// Covers the picture, or fits inside it when it already covers it. `slope` is its height per unit of width, in canvas fractions.
void coverOrContain(OverlayItem& overlay, double slope)
{
    if (!(slope > 0))
        return;
    const double cover = std::max(1 / slope, 1.0);
    overlay.width = std::abs(overlay.width - cover) < 0.01 ? std::min(1 / slope, 1.0) : cover;
    overlay.x = (1 - overlay.width) / 2;
    overlay.y = (1 - overlay.width * slope) / 2;
}

EditHandle overlayHandle(const OverlayItem& start, QSizeF canvas, QSizeF size)
{
    constexpr double smallestWidth = 0.03;
    // From the canvas: the preview's size is rounded to whole points.
    const double slope = start.aspect * canvas.width() / canvas.height();
    const double height = start.width * slope;
    return {
        .element = EditorSelection::overlay(start.id),
        .label = L(start.isVideo() ? "Vidéo" : "Image"),
        .frame = inPoints({start.x, start.y, start.width, height}, size),
        .move =
            [=](SceneFormat& content, QPointF by) {
                editItem(content.overlays, start.id, [&](OverlayItem& overlay) {
                    overlay.x = snapOrigin(start.x + by.x() / size.width(), start.width);
                    overlay.y = snapOrigin(start.y + by.y() / size.height(), height);
                });
            },
        .resize =
            [=](SceneFormat& content, QPointF by) {
                editItem(content.overlays, start.id, [&](OverlayItem& overlay) {
                    overlay.width = std::clamp(start.width + by.x() / size.width(), smallestWidth, largestExtent);
                });
            },
        .autoFit =
            [=](SceneFormat& content) {
                editItem(content.overlays, start.id, [&](OverlayItem& overlay) { coverOrContain(overlay, slope); });
            },
    };
}

EditHandle textHandle(const TextItem& start, QSizeF canvas, QSizeF size)
{
    constexpr double smallestLetters = 0.012;
    constexpr double largestLetters = 0.3;
    const QSizeF block = TextRenderer::measure(start, canvas.height()) * (size.height() / canvas.height());
    return {
        .element = EditorSelection::text(start.id),
        .label = L("Texte"),
        .frame = {QPointF(start.x * size.width() - anchor(start.align) * block.width(), start.y * size.height()), block},
        .move =
            [=](SceneFormat& content, QPointF by) {
                editItem(content.texts, start.id, [&](TextItem& text) {
                    const double x = start.x + by.x() / size.width();
                    text.x =
                        start.align == TextAlign::left ? snapOrigin(x, block.width() / size.width()) : std::clamp(x, 0.0, 1.0);
                    text.y = snapOrigin(start.y + by.y() / size.height(), block.height() / size.height());
                });
            },
        .resize =
            [=](SceneFormat& content, QPointF by) {
                const double growth = 1 + by.y() / std::max(block.height(), 1.0);
                editItem(content.texts, start.id,
                    [&](TextItem& text) { text.size = std::clamp(start.size * growth, smallestLetters, largestLetters); });
            },
    };
}

} // namespace

QRectF EditHandle::bounds() const
{
    constexpr QSizeF smallest(6, 6);
    return {frame.topLeft(), frame.size().expandedTo(smallest)};
}

QRectF EditHandle::knob() const
{
    constexpr double reach = 13;
    return {bounds().bottomRight() - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)};
}

bool EditHandle::isCompact() const
{
    return frame.width() < 160 || frame.height() < 70;
}

bool EditHandle::hasRoomForButtonTitle() const
{
    return !isCompact() && frame.width() >= 230;
}

QRectF EditHandle::tagFrame(QSizeF size) const
{
    constexpr double step = 22;
    constexpr double roomAbove = 24;
    if (!isCompact())
        return {frame.topLeft() + QPointF(innerMargin, innerMargin), size};
    return {
        QPointF(frame.left(), frame.top() >= roomAbove ? frame.top() - step : bounds().bottom() + step - size.height()), size};
}

QRectF EditHandle::buttonFrame(QSizeF size) const
{
    const QPointF offset = isCompact() ? QPointF(30, 0) : QPointF(-innerMargin, innerMargin);
    return {bounds().topRight() - QPointF(size.width(), 0) + offset, size};
}

double snapOrigin(double wanted, double extent)
{
    constexpr double snapDistance = 0.015;
    const double origin = std::min(std::max(wanted, -0.9 * extent), 0.98 - 0.1 * extent);
    for (const double target : {0.0, (1 - extent) / 2, 1 - extent}) {
        if (std::abs(origin - target) < snapDistance)
            return target;
    }
    return origin;
}

std::vector<EditHandle> editHandles(const SceneFormat& content, const AppSettings& settings, double screenAspect, QSizeF size)
{
    using Element = EditorSelection;
    std::vector<EditHandle> handles;
    if (size.isEmpty())
        return handles;
    const QSizeF canvas = canvasSize(settings.previewFormat);
    const bool isInset = content.layout == SceneLayout::pip;

    if (usesScreen(content.layout))
        handles.push_back(screenHandle(content, screenAspect, canvas, size));
    if (content.showCamera)
        handles.push_back(cameraHandle(content, &SceneFormat::cameraBox, Element::camera(), "Caméra", isInset, size));
    if (content.showCamera2 && settings.camera2ID)
        handles.push_back(cameraHandle(content, &SceneFormat::camera2Box, Element::camera2(), "Caméra 2", isInset, size));
    if (content.showCamera3 && settings.camera3ID)
        handles.push_back(cameraHandle(content, &SceneFormat::camera3Box, Element::camera3(), "Caméra 3", true, size));
    for (const OverlayItem& overlay : content.overlays) {
        if (overlay.visible && !overlay.cover)
            handles.push_back(overlayHandle(overlay, canvas, size));
    }
    for (const BrowserItem& page : content.browsers) {
        if (page.visible)
            handles.push_back(itemHandle(page, &SceneFormat::browsers, Element::browser(page.id), L("Alertes"), size));
    }
    if (content.showGuest && settings.guestApp)
        handles.push_back(cameraHandle(content, &SceneFormat::guestBox, Element::guest(), "Invité", true, size));
    if (content.showCaptions && settings.captions.anyEnabled())
        handles.push_back(captionHandle(content, settings.captions.size, canvas, size));
    for (const NestedScene& nested : content.nested) {
        if (nested.visible)
            handles.push_back(itemHandle(
                nested, &SceneFormat::nested, Element::nested(nested.id), nestedSceneName(settings, nested.sceneID), size));
    }
    if (content.showMatch)
        handles.push_back(fieldHandle(content, &SceneFormat::matchBox, Element::match(), "Match", size));
    if (content.showChat)
        handles.push_back(fieldHandle(content, &SceneFormat::chatBox, Element::chat(), "Chat", size));
    for (const TextItem& text : content.texts) {
        if (text.visible)
            handles.push_back(textHandle(text, canvas, size));
    }
    return handles;
}

QString nestedSceneName(const AppSettings& settings, const Uuid& sceneID)
{
    const StudioScene* scene = settings.scene(sceneID);
    return scene ? scene->name : L("Scène");
}

} // namespace vellmore::ui
