// Any text gives either nothing, or a table in which every colour can be looked up.
#include "compositor/CubeLUT.h"

#include <QString>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size)
{
    const QString text = QString::fromUtf8(data, static_cast<qsizetype>(size));
    // Chance alone would rarely write a whole table, so the text is also tried as the last rows of one.
    for (const QString& file : {text, "LUT_3D_SIZE 2\n" + QString("0 0 0\n").repeated(7) + text}) {
        if (const auto table = vellmore::CubeLUT::parse(file)) {
            for (const float level : {-1.0F, 0.0F, 0.5F, 1.0F, INFINITY, NAN})
                table->lookUp({level, level, level});
        }
    }
    return 0;
}
