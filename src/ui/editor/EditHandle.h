// The frames by which the elements of a scene are placed in the preview: where each lies, and what dragging it does.
// Rectangles and translations are in points, from the top-left corner of the picture. Pure: any thread.
#pragma once

#include "model/EditorSelection.h"

#include <QRectF>

#include <vector>

namespace vellmore {
struct AppSettings;
struct SceneFormat;
} // namespace vellmore

namespace vellmore::ui {

/// A handle remembers its element as it was when the handle was made. A drag keeps one handle from start to end and gives it
/// the whole translation each time, so a dropped update loses nothing.
struct EditHandle {
    enum class FillButton { fill, shrink };
    using Drag = std::function<void(SceneFormat&, QPointF translation)>;

    EditorSelection element;
    QString label;
    QRectF frame;
    double radius = 0;
    std::optional<FillButton> fillButton = {};
    Drag move = {};
    /// Absent when the element places itself.
    Drag resize = {};
    /// Switches between the element's two ready-made geometries, if it has any.
    std::function<void(SceneFormat&)> autoFit = {};

    /// The frame, never too small to be caught.
    QRectF bounds() const;
    /// The square that catches the pointer around the bottom-right corner.
    QRectF knob() const;
    /// Too small to hold its name tag and its button, which then stick out.
    bool isCompact() const;
    bool hasRoomForButtonTitle() const;
    QRectF tagFrame(QSizeF size) const;
    QRectF buttonFrame(QSizeF size) const;
};

/// Where the leading edge of an element lands along one axis: partly on the canvas at least, and drawn to its edges and middle.
double snapOrigin(double wanted, double extent);

/// From back to front, for `content` on the previewed canvas. `screenAspect` is that of the whole capture. A picture of no
/// size has no handle.
std::vector<EditHandle> editHandles(const SceneFormat& content, const AppSettings& settings, double screenAspect, QSizeF size);

/// The name of a scene that another one nests, which may have been deleted since.
QString nestedSceneName(const AppSettings& settings, const Uuid& sceneID);

} // namespace vellmore::ui
