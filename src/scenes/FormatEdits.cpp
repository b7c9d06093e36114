#include "scenes/FormatEdits.h"

#include "base/Text.h"

#include <cmath>

namespace vellmore::FormatEdits {
namespace {

constexpr double canvasAspectTolerance = 0.05; // a video this close to the canvas's shape covers it
constexpr double bannerRatio = 2.5; // width over height, beyond which a picture is a banner
constexpr double bannerWidth = 0.9;
constexpr double bannerBottom = 0.95;
constexpr double usualExtent = 0.4; // of the canvas, in width and in height

} // namespace

void applyLayout(SceneFormat& content, SceneLayout layout, CanvasFormat format, double screenAspect, bool hasSecondCamera)
{
    content.applyLayout(layout, format, screenAspect);
    if (!hasSecondCamera)
        return;
    content.camera2Box = content.cameraBox;
    content.showCamera2 = true;
    content.showCamera = false;
}

TextItem newText(CanvasFormat format)
{
    const bool wide = format == CanvasFormat::horizontal;
    return {.text = L("Titre du son"), .x = 0.05, .y = wide ? 0.06 : 0.04, .size = wide ? 0.05 : 0.03};
}

TextItem newAnimatedTitle(CanvasFormat format)
{
    return {.text = L("Ton titre"),
        .x = 0.5,
        .y = 0.42,
        .size = format == CanvasFormat::horizontal ? 0.08 : 0.034,
        .background = false,
        .align = TextAlign::center,
        .animation = TextAnimation::reveal};
}

BrowserItem newBrowser(const QString& url, CanvasFormat format)
{
    return {
        .url = url, .box = format == CanvasFormat::horizontal ? FrameBox{0.25, 0.05, 0.5, 0.5} : FrameBox{0.05, 0.15, 0.9, 0.35}};
}

NestedScene newNestedScene(const Uuid& sceneID)
{
    return {.sceneID = sceneID, .box = {0.62, 0.06, 0.34, 0.34}};
}

OverlayItem newOverlay(const Media& media, CanvasFormat format, bool cover)
{
    const QSizeF canvas = canvasSize(format);
    const double canvasAspect = canvas.height() / canvas.width();
    const double aspect = static_cast<double>(media.size.height()) / media.size.width();
    OverlayItem item{.file = media.file, .width = 1, .aspect = aspect, .cover = cover};
    if (cover || (item.isVideo() && std::abs(aspect - canvasAspect) < canvasAspectTolerance))
        return item;

    const bool isBanner = media.size.width() > bannerRatio * media.size.height();
    item.width = isBanner ? bannerWidth : usualExtent * std::min(canvasAspect / aspect, 1.0);
    const double height = item.width * aspect / canvasAspect;
    item.x = (1 - item.width) / 2;
    item.y = isBanner ? std::max(0.0, bannerBottom - height) : (1 - height) / 2;
    return item;
}

void addOverlays(SceneFormat& content, const std::vector<Media>& media, CanvasFormat format, bool cover)
{
    auto place = cover ? content.overlays.begin() : content.overlays.end();
    for (const Media& one : media)
        place = content.overlays.insert(place, newOverlay(one, format, cover)) + 1;
}

std::optional<QString> removeOverlay(SceneFormat& content, const Uuid& id)
{
    const auto found = std::ranges::find(content.overlays, id, &OverlayItem::id);
    if (found == content.overlays.end())
        return std::nullopt;
    const QString file = found->file;
    content.overlays.erase(found);
    return file;
}

void moveOverlay(SceneFormat& content, const Uuid& id, bool toFront)
{
    std::vector<OverlayItem>& overlays = content.overlays;
    const auto found = std::ranges::find(overlays, id, &OverlayItem::id);
    if (found == overlays.end())
        return;
    if (toFront)
        std::rotate(found, found + 1, overlays.end());
    else
        std::rotate(overlays.begin(), found, found + 1);
}

} // namespace vellmore::FormatEdits
