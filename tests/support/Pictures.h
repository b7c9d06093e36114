// Looking at the pixels of a frame.
#pragma once

#include "base/VideoFrame.h"
#include "support/Support.h"

#include <QRgb>

namespace vellmore::test {

inline QRgb pixelAt(const Frame& frame, int x, int y)
{
    return reinterpret_cast<const QRgb*>(frame->row(y))[x];
}

// Whether the frame exists and has that premultiplied colour there, give or take what codecs lose.
inline testing::AssertionResult shows(const Frame& frame, int x, int y, QRgb expected, int tolerance = 6)
{
    if (!frame || x >= frame->width() || y >= frame->height())
        return testing::AssertionFailure() << "no such pixel";
    const QRgb found = pixelAt(frame, x, y);
    for (const int shift : {0, 8, 16, 24}) {
        if (std::abs(int(found >> shift & 0xff) - int(expected >> shift & 0xff)) > tolerance)
            return testing::AssertionFailure() << QString::number(found, 16) + " in place of " + QString::number(expected, 16);
    }
    return testing::AssertionSuccess();
}

} // namespace vellmore::test
