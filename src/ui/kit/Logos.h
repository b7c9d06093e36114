// The platforms' logos and our own, drawn from shapes so that they are sharp at any size.
// The views are for the main thread; the painting functions work on any.
#pragma once

#include "ui/kit/View.h"

class QIcon;
class QPainter;
class QRectF;

namespace vellmore::ui {

View PlatformLogo(Platform platform, int size = 16);
/// The brand mark; `dimmed` fades its red dot, which blinks when the caller alternates it.
View VellmoreLogo(int size = 30, Value<bool> dimmed = false);

void paintVellmoreLogo(QPainter& painter, const QRectF& square, bool dimmed = false);
QIcon applicationIcon();

} // namespace vellmore::ui
