// The edits of one scene on one canvas: layouts, and where new elements are first put. Pure: any thread.
#pragma once

#include "model/SceneFormat.h"

#include <algorithm>

namespace vellmore::FormatEdits {

// With a second camera, that one films the face, so it takes the layout's camera place.
void applyLayout(SceneFormat& content, SceneLayout layout, CanvasFormat format, double screenAspect, bool hasSecondCamera);

TextItem newText(CanvasFormat format);
TextItem newAnimatedTitle(CanvasFormat format);
BrowserItem newBrowser(const QString& url, CanvasFormat format);
NestedScene newNestedScene(const Uuid& sceneID);

// A file of the overlays folder, with its size in pixels.
struct Media {
    QString file;
    QSize size;
};

OverlayItem newOverlay(const Media& media, CanvasFormat format, bool cover);
// Backgrounds go behind the overlays already there, the others in front of them.
void addOverlays(SceneFormat& content, const std::vector<Media>& media, CanvasFormat format, bool cover);
// Gives the file of the overlay that went.
std::optional<QString> removeOverlay(SceneFormat& content, const Uuid& id);
void moveOverlay(SceneFormat& content, const Uuid& id, bool toFront);

// Replaces the first element that has the same identifier.
template <typename Element>
void replace(std::vector<Element>& elements, const Element& element)
{
    if (const auto found = std::ranges::find(elements, element.id, &Element::id); found != elements.end())
        *found = element;
}

template <typename Element>
void remove(std::vector<Element>& elements, Uuid id)
{
    std::erase_if(elements, [&](const Element& element) { return element.id == id; });
}

} // namespace vellmore::FormatEdits
