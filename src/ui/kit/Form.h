// The grouped form of the settings: titled cards of rows. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore::ui {

/// Scrolls its sections.
View Form(const Views& sections);
/// A card whose rows are divided by hairlines. An empty title takes no room.
View Section(Value<QString> title, const Views& rows, View footer = {});
/// A title on the left and a control on the right, which takes the title as its name.
View FormRow(Value<QString> title, View control);
View FormToggle(Value<QString> title, Binding<bool> on);

} // namespace vellmore::ui
