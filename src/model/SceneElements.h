// What a scene places on its canvas besides the cameras. Positions and sizes are fractions of the
// canvas from its top-left corner, y downwards. Plain values: any thread.
#pragma once

#include "base/Uuid.h"
#include "model/Enums.h"

#include <QStringList>

#include <cstdint>
#include <functional>

namespace vellmore {

// A placement (fractions of the canvas) or a crop (fractions of the source picture).
struct FrameBox {
    double x = 0;
    double y = 0;
    double width = 1;
    double height = 1;

    static constexpr FrameBox full() { return {}; }
    bool operator==(const FrameBox&) const = default;
};

// An image or a looping video.
struct OverlayItem {
    Uuid id = Uuid::create();
    QString file{}; // A file name in the overlays folder.
    double x = 0;
    double y = 0;
    double width = 0.4;
    double aspect = 0.5625; // The media's height over its width.
    bool visible = true;
    bool cover = false; // Fills the whole canvas, as a background.

    static const QStringList& videoExtensions();
    static bool isVideoFile(const QString& file);
    bool isVideo() const { return isVideoFile(file); }
    bool operator==(const OverlayItem&) const = default;
};

enum class TextAlign { left, center, right };
constexpr auto caseNames(TextAlign)
{
    return std::array{"left", "center", "right"};
}

double anchor(TextAlign align); // The share of the text's width that lies left of its `x`.
double column(TextAlign align); // The `x` a text takes when the user picks this alignment.
QString symbol(TextAlign align);

enum class TextAnimation { none, reveal, typewriter, wave, neon, glitch, cinema, punch };
constexpr auto caseNames(TextAnimation)
{
    return std::array{"none", "reveal", "typewriter", "wave", "neon", "glitch", "cinema", "punch"};
}

QString label(TextAnimation animation);

struct TextItem {
    Uuid id = Uuid::create();
    QString text{};
    double x = 0.05; // The anchor point.
    double y = 0.05; // The top edge.
    double size = 0.05; // The font size, as a fraction of the canvas height.
    bool bold = true;
    QString colorHex = QStringLiteral("#FFFFFF");
    bool background = true;
    bool visible = true;
    TextAlign align = TextAlign::left;
    TextAnimation animation = TextAnimation::none;

    bool operator==(const TextItem&) const = default;
};

// A web page rendered off screen.
struct BrowserItem {
    Uuid id = Uuid::create();
    QString url{};
    FrameBox box{};
    bool visible = true;

    bool operator==(const BrowserItem&) const = default;
};

// Another scene drawn inside this one.
struct NestedScene {
    static constexpr int deepest = 2; // Levels that are drawn; it also ends a scene that nests itself.

    Uuid id = Uuid::create();
    Uuid sceneID{};
    FrameBox box{};
    bool visible = true;

    bool operator==(const NestedScene&) const = default;
};

// What a scene's screen layer captures. Ordered and hashable, so it can key a map.
struct ScreenSource {
    enum class Kind { logic, display, window };

    Kind kind = Kind::logic;
    std::uint32_t displayID = 0; // For a display; 0 is the main one.
    QString bundleID{}; // For a window: its application's identifier.
    QString title{}; // For a window.

    // The window of the running music program.
    static ScreenSource logic() { return {}; }
    static ScreenSource display(std::uint32_t id) { return {Kind::display, id}; }
    static ScreenSource window(const QString& bundleID, const QString& title) { return {Kind::window, 0, bundleID, title}; }
    // Stands for the window of whichever editing application is in front.
    static ScreenSource anyEditor();

    QString label() const;
    bool operator==(const ScreenSource&) const = default;
    bool operator<(const ScreenSource& other) const;
};

std::size_t qHash(const ScreenSource& source, std::size_t seed = 0);

} // namespace vellmore

template <>
struct std::hash<vellmore::ScreenSource> {
    std::size_t operator()(const vellmore::ScreenSource& source) const { return qHash(source); }
};
