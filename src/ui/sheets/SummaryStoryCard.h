// A finished live summed up in one portrait image, to post as a story. Main thread only.
#pragma once

#include <QImage>
#include <QString>

namespace vellmore {
struct LiveSummary;
}

namespace vellmore::ui::SummaryStoryCard {

struct Outcome {
    bool succeeded = false;
    QString text; // for the user
    bool operator==(const Outcome&) const = default;
};

// 1080×1920 pixels, whatever the screen's scale.
QImage render(const LiveSummary& summary);
// Saves the image beside the clips, copies it, and shows it in the file manager.
Outcome share(const LiveSummary& summary);

} // namespace vellmore::ui::SummaryStoryCard
