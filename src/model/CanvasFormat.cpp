#include "model/CanvasFormat.h"

#include "base/Text.h"

namespace vellmore {

QString label(CanvasFormat format)
{
    return entryOf(format, std::array{"Horizontal", "Vertical"});
}

QString ratio(CanvasFormat format)
{
    return entryOf(format, std::array{"16:9", "9:16"});
}

QString fileTag(CanvasFormat format)
{
    return entryOf(format, std::array{"16x9", "9x16"});
}

QString label(OutputResolution resolution)
{
    return entryOf(resolution, std::array{"720p", "1080p", "1440p", "4K"});
}

double scale(OutputResolution resolution)
{
    return entryOf(resolution, std::array{2.0 / 3, 1.0, 4.0 / 3, 2.0});
}

bool isHigh(OutputResolution resolution)
{
    return scale(resolution) > 1;
}

int minimumKbps(OutputResolution resolution)
{
    return entryOf(resolution, std::array{0, 0, 12000, 20000});
}

QSize outputSize(OutputResolution resolution, CanvasFormat format)
{
    return canvasSize(format) * scale(resolution);
}

QString label(RecordMode mode)
{
    return L(entryOf(mode, std::array{"Horizontal 16:9", "Vertical 9:16", "Les deux"}));
}

std::vector<CanvasFormat> formats(RecordMode mode)
{
    if (mode == RecordMode::both)
        return {CanvasFormat::horizontal, CanvasFormat::vertical};
    return {mode == RecordMode::horizontal ? CanvasFormat::horizontal : CanvasFormat::vertical};
}

} // namespace vellmore
