// The six tips that introduce the main window after the first-run assistant, one at a time, and which of them are still
// to be seen. The settings keep the seen ones by their stored texts. Pure: any thread.
#pragma once

#include "model/Enums.h"

#include <QStringList>

namespace vellmore {

enum class Tip { scenes, preview, add, sound, destinations, goLive };
constexpr auto caseNames(Tip)
{
    return std::array{"scenes", "preview", "add", "sound", "destinations", "goLive"};
}

// The localised text.
QString text(Tip tip);
// From 1 to 6, in the order in which they are shown.
int position(Tip tip);

// The first tip in order that `seen` does not hold; texts of no tip are ignored.
std::optional<Tip> firstUnseenTip(const QStringList& seen);
// `seen` with the tip added at the end, or unchanged when it is there already.
QStringList withTipSeen(QStringList seen, Tip tip);
// Every tip, in order: what skipping them leaves.
QStringList allTipsSeen();

} // namespace vellmore
