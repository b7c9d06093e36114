// The settings section that switches the phone remote on and shows its address. Main thread.
#pragma once

#include "ui/kit/View.h"

#include <QImage>

namespace vellmore {
class StudioEngine;
}

namespace vellmore::ui {

/// A section for a `Form`.
View PhoneRemoteSection(StudioEngine& engine);

/// Black on white, one pixel a module, with a quiet border. Null when the text does not fit a code.
QImage qrCode(const QString& text);

} // namespace vellmore::ui
