// The sheet that closes a live with its figures. Main thread only.
#pragma once

#include "ui/kit/View.h"

namespace vellmore {
struct LiveSummary;
}

namespace vellmore::ui {

View LiveSummaryView(const LiveSummary& summary, Action dismiss);

} // namespace vellmore::ui
