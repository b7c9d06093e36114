// A 3D colour look-up table, read from the common ".cube" text form. A value: any thread.
#pragma once

#include "platform/gfx/ColorCube.h"

#include <QStringView>

#include <optional>

namespace vellmore {

struct CubeLUT {
    /// The format's own limit is 256, which would take gigabytes to read; graders export 17, 33 or 65.
    static constexpr int largestSize = 129;

    int size = 0; ///< Entries along each axis.
    std::vector<gfx::Rgba> entries; ///< Red varies fastest, then green, then blue.

    static std::optional<CubeLUT> parse(QStringView text);
    /// Nothing for a file that is missing, too large, not UTF-8 or malformed.
    static std::optional<CubeLUT> read(const QString& path);
    /// The path that the `lutFile` of a look stands for.
    static QString locate(const QString& reference);

    /// Interpolated between the entries around `color`.
    gfx::Rgba lookUp(gfx::Rgba color) const;
};

} // namespace vellmore
