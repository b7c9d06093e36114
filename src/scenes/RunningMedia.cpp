#include "scenes/RunningMedia.h"

#include "base/VideoFrame.h"

namespace vellmore {
namespace {

int pixels(double fraction, int side)
{
    // Written so that not-a-number, which a stored box may hold, also gives a usable size.
    return fraction * side >= 1 ? qRound(std::min<double>(fraction * side, VideoFrame::largestSide)) : 1;
}

} // namespace

RunningMedia runningMedia(const std::vector<StudioScene>& shown, const AppSettings& settings)
{
    RunningMedia media;
    settings.visitDrawn(shown, [&](const SceneFormat& content, CanvasFormat format) {
        for (const OverlayItem& overlay : content.overlays) {
            if (overlay.visible && overlay.isVideo())
                media.videos.insert(overlay.file);
        }
        const QSize canvas = canvasSize(format);
        for (const BrowserItem& page : content.browsers) {
            if (!page.visible)
                continue;
            std::erase_if(media.pages, [&](const auto& earlier) { return earlier.first.id == page.id; });
            media.pages.emplace_back(
                page, QSize(pixels(page.box.width, canvas.width()), pixels(page.box.height, canvas.height())));
        }
    });
    return media;
}

} // namespace vellmore
