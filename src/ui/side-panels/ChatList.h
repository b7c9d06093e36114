// The scrolling list of chat lines. It is one text document rather than a widget per line, so that a raid's flood of
// messages costs little. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
class ChatHub;
}

namespace vellmore::ui {

View ChatList(const ChatHub& chat);

} // namespace vellmore::ui
