// The two canvases that every scene is composed for, and the sizes at which they leave the studio.
// Pure: any thread.
#pragma once

#include "model/Enums.h"

#include <QSize>

#include <vector>

namespace vellmore {

enum class CanvasFormat { horizontal, vertical };
constexpr auto caseNames(CanvasFormat)
{
    return std::array{"horizontal", "vertical"};
}

// In pixels; converts to QSizeF by itself.
constexpr QSize canvasSize(CanvasFormat format)
{
    return format == CanvasFormat::horizontal ? QSize(1920, 1080) : QSize(1080, 1920);
}
constexpr CanvasFormat otherFormat(CanvasFormat format)
{
    return format == CanvasFormat::horizontal ? CanvasFormat::vertical : CanvasFormat::horizontal;
}
QString label(CanvasFormat format);
QString ratio(CanvasFormat format); // "16:9"
QString fileTag(CanvasFormat format); // "16x9", for file names

enum class OutputResolution { p720, p1080, p1440, p2160 };
constexpr auto caseNames(OutputResolution)
{
    return std::array{"p720", "p1080", "p1440", "p2160"};
}

QString label(OutputResolution resolution);
double scale(OutputResolution resolution); // The factor against the canvas.
bool isHigh(OutputResolution resolution); // Larger than the canvas.
int minimumKbps(OutputResolution resolution); // 0 when there is no floor.
QSize outputSize(OutputResolution resolution, CanvasFormat format);

// Which canvases the recorder writes.
enum class RecordMode { horizontal, vertical, both };
constexpr auto caseNames(RecordMode)
{
    return std::array{"horizontal", "vertical", "both"};
}

QString label(RecordMode mode);
std::vector<CanvasFormat> formats(RecordMode mode);

} // namespace vellmore
