// Choosing among the categories that a platform's search has found. Pure.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace vellmore {

// The one of that very name, whatever its letter case, or else the platform's best guess.
template <typename Category>
std::optional<Category> closestCategory(const std::vector<Category>& found, const QString& name)
{
    for (const Category& category : found) {
        if (category.name.compare(name, Qt::CaseInsensitive) == 0)
            return category;
    }
    return found.empty() ? std::nullopt : std::optional(found.front());
}

} // namespace vellmore
