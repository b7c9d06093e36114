// How every bench reports: each figure beside its bound, as rows of one table that scripts/bench gathers. Main thread.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace vellmore::bench {

struct Figure {
    std::string name;
    double value = 0;
    double bound = 0;
};

inline std::vector<Figure> figures;
inline bool hasFailed = false;

// `name` says what was measured and in which unit; `value` should be at most `bound`.
inline void report(const std::string& name, double value, double bound)
{
    figures.push_back({name, value, bound});
}

// A figure means nothing when the work that it measures went wrong.
inline void require(bool condition)
{
    hasFailed |= !condition;
}

// Gives the bench's exit status: 0 when all went well and every figure is within its bound.
inline int printFigures()
{
    bool allWithinBounds = true;
    for (const auto& [name, value, bound] : figures) {
        const bool within = std::isfinite(value) && value <= bound;
        allWithinBounds &= within;
        std::printf("| %-76s | %8.2f | %6g | %-6s |\n", name.c_str(), value, bound,
            hasFailed    ? "FAILED"
                : within ? "ok"
                         : "OVER");
    }
    return allWithinBounds && !hasFailed ? 0 : 1;
}

} // namespace vellmore::bench
