// Dresses the stock widgets (menus, tooltips, scroll bars, file and colour dialogs) like the kit's own.
// Main thread only.
#pragma once

namespace vellmore::ui {

/// Gives the application its dark look, its font, its icon and Qt's French texts, whatever the desktop's own.
/// Call it before the first widget is made; further calls do nothing.
void installTheme();

} // namespace vellmore::ui
