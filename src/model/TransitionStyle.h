// How the program passes from one scene to the next. Pure: any thread.
#pragma once

#include "model/Enums.h"

namespace vellmore {

enum class TransitionStyle { cut, fade, fadeBlack, slide, wipe, zoom, stinger };

// What the studio knows of a style, one row a case.
struct TransitionStyleFacts {
    TransitionStyle style;
    const char* name; // Stored in the settings file.
    const char* label; // Through L().
    const char* symbol;
    bool timed; // Lasts the chosen duration. A cut takes none, and a stinger lasts as long as its video.
};

// In the order of the cases, which is that of the picker's menu.
// clang-format off
inline constexpr std::array<TransitionStyleFacts, 7> transitionStyles{{
    {TransitionStyle::cut, "cut", "Coupe", "scissors", false},
    {TransitionStyle::fade, "fade", "Fondu", "circle.lefthalf.filled", true},
    {TransitionStyle::fadeBlack, "fadeBlack", "Fondu au noir", "moon.fill", true},
    {TransitionStyle::slide, "slide", "Glissement", "arrow.left.square", true},
    {TransitionStyle::wipe, "wipe", "Balayage", "rectangle.righthalf.inset.filled", true},
    {TransitionStyle::zoom, "zoom", "Zoom", "plus.magnifyingglass", true},
    {TransitionStyle::stinger, "stinger", "Vidéo (stinger)", "film.stack", false},
}};
// clang-format on

// Row i is case i, down to the last case.
constexpr bool hasOneRowPerStyleInOrder(const std::array<TransitionStyleFacts, transitionStyles.size()>& table)
{
    for (std::size_t index = 0; index < table.size(); ++index) {
        if (table[index].style != static_cast<TransitionStyle>(index))
            return false;
    }
    return table.back().style == TransitionStyle::stinger;
}
static_assert(hasOneRowPerStyleInOrder(transitionStyles));

constexpr auto caseNames(TransitionStyle)
{
    std::array<const char*, transitionStyles.size()> names{};
    for (std::size_t index = 0; index < names.size(); ++index)
        names[index] = transitionStyles[index].name;
    return names;
}

constexpr const TransitionStyleFacts& factsOf(TransitionStyle style)
{
    return transitionStyles.at(static_cast<std::size_t>(style));
}

constexpr bool isTimed(TransitionStyle style)
{
    return factsOf(style).timed;
}

// Played over a hard cut, rather than mixing the two scenes.
constexpr bool isStinger(TransitionStyle style)
{
    return style == TransitionStyle::stinger;
}

// Shows the new scene at once, without keeping the old one.
constexpr bool isInstant(TransitionStyle style)
{
    return !isTimed(style) && !isStinger(style);
}

// What a new settings file holds, and what the program uses before it has read the settings.
inline constexpr TransitionStyle defaultTransitionStyle = TransitionStyle::fade;
inline constexpr double defaultTransitionSeconds = 0.5;
// Into the stinger's video, when the scene changes under it.
inline constexpr double defaultStingerCut = 0.5;

QString label(TransitionStyle style);
QString symbol(TransitionStyle style);

} // namespace vellmore
