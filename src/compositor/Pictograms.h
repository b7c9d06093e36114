// The filled symbols of the alert card. Pure: any thread.
#pragma once

#include <QPainterPath>

namespace vellmore {

/// About `size` pixels across. Empty for a name that no alert uses.
QPainterPath pictogram(const QString& name, QPointF centre, double size);

} // namespace vellmore
