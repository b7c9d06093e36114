#include "model/StudioAction.h"

#include "base/Text.h"

namespace vellmore {
namespace {

// The keys 1 to 9 of the number row, by position: on an AZERTY keyboard they type no digits.
constexpr std::array<std::uint32_t, sceneActionCount> numberRow{18, 19, 20, 21, 23, 22, 26, 28, 25};

const StudioActionFacts& factsOf(StudioAction action)
{
    return entryOf(action, studioActions);
}

} // namespace

std::optional<int> sceneNumber(StudioAction action)
{
    const int number = static_cast<int>(action) + 1;
    return number <= sceneActionCount ? std::optional(number) : std::nullopt;
}

QString label(StudioAction action)
{
    if (const auto number = sceneNumber(action))
        return L(factsOf(action).label, QString::number(*number));
    return L(factsOf(action).label);
}

std::optional<QChar> defaultKey(StudioAction action)
{
    const char key = factsOf(action).key;
    return key != 0 ? std::optional(QChar::fromLatin1(key)) : std::nullopt;
}

QString path(StudioAction action)
{
    return factsOf(action).path;
}

std::optional<HotkeyCombo> HotkeyCombo::defaultCombo(StudioAction action, const KeyCodeLookup& keyCodeFor)
{
    const std::optional<QChar> key = defaultKey(action);
    if (!key)
        return std::nullopt;
    const auto code = sceneNumber(action) ? numberRow[static_cast<std::size_t>(action)] : keyCodeFor(*key);
    if (!code)
        return std::nullopt;
    return HotkeyCombo{*code, control | option};
}

} // namespace vellmore
