// Dresses the stock widgets (menus, tooltips, scroll bars, file and colour dialogs) like the kit's own.
// Main thread only.
#pragma once

class QWidget;

namespace vellmore::ui {

class View;

/// Gives the application its dark look, its font, its icon and Qt's French texts, whatever the desktop's own.
/// Call it before the first widget is made; further calls do nothing.
void installTheme();

/// Makes a view fill a window of your own. The window keeps the size that it is given.
void setContent(QWidget& window, View content);

} // namespace vellmore::ui
