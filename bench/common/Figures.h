// How every bench reports: each figure beside its bound, as rows of one table that scripts/bench gathers. Main thread.
//
// A bound is what the studio holds today, with room for the noise of a shared machine, so that a regression fails the
// bench. Where the studio does not yet reach what it aims at, the row says so beside its goal without failing.
#pragma once

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vellmore::bench {

struct Figure {
    std::string name;
    double value = 0;
    double bound = 0;
    double goal = 0;
};

inline std::vector<Figure> figures;
inline bool hasFailed = false;

// `name` says what was measured and in which unit; `value` must be at most `bound`, and should be at most `goal`.
// Not inlined: GCC 12 then takes the copy of a short name for a read past its end.
[[gnu::noinline]] inline void report(
    const std::string& name, double value, double bound, std::optional<double> goal = std::nullopt)
{
    figures.push_back({name, value, bound, goal.value_or(bound)});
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
    for (const auto& [name, value, bound, goal] : figures) {
        const bool within = std::isfinite(value) && value <= bound;
        allWithinBounds &= within;
        std::printf("| %-76s | %8.2f | %6g | %6g | %-10s |\n", name.c_str(), value, bound, goal,
            hasFailed          ? "FAILED"
                : !within      ? "OVER"
                : value > goal ? "above goal"
                               : "ok");
    }
    return allWithinBounds && !hasFailed ? 0 : 1;
}

} // namespace vellmore::bench
