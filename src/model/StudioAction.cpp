#include "model/StudioAction.h"

#include "base/Text.h"

namespace vellmore {
namespace {

constexpr int sceneActions = 9;

struct ActionFacts {
    const char* label;
    char key; // 0: no default hot key.
    const char* path;
};

// The actions that follow the scene actions.
constexpr std::array<ActionFacts, 11> otherActions{{
    {"Couper / remettre mon micro Discord", 'd', "discord"},
    {"Couper mon micro partout (live + Discord)", 'v', "mic"},
    {"Couper / remettre le son du live", 'm', "mute"},
    {"Sauvegarder le replay", 'r', "replay"},
    {"Lancer / arrêter l'enregistrement", 0, "record"},
    {"Image du live en plein écran", 'f', "fullscreen"},
    {"Afficher / cacher la télécommande flottante", 'l', "remote"},
    {"Match : +1 pour le joueur 1", 0, "score/home"},
    {"Match : +1 pour le joueur 2", 0, "score/away"},
    {"Match : score à 0 – 0", 0, "score/reset"},
    {"Lancer / arrêter le live", 0, "live"},
}};
static_assert(sceneActions + otherActions.size() == allCases<StudioAction>().size());

// The keys 1 to 9 of the number row, by position: on an AZERTY keyboard they type no digits.
constexpr std::array<std::uint32_t, sceneActions> numberRow{18, 19, 20, 21, 23, 22, 26, 28, 25};

const ActionFacts& factsOf(StudioAction action)
{
    return otherActions[static_cast<std::size_t>(action) - sceneActions];
}

} // namespace

std::optional<int> sceneNumber(StudioAction action)
{
    const int number = static_cast<int>(action) + 1;
    return number <= sceneActions ? std::optional(number) : std::nullopt;
}

QString label(StudioAction action)
{
    if (const auto number = sceneNumber(action))
        return L("Scène %@ de l'onglet en direct", QString::number(*number));
    return L(factsOf(action).label);
}

std::optional<QChar> defaultKey(StudioAction action)
{
    if (const auto number = sceneNumber(action))
        return QString::number(*number).front();
    const char key = factsOf(action).key;
    return key != 0 ? std::optional(QChar::fromLatin1(key)) : std::nullopt;
}

QString path(StudioAction action)
{
    if (const auto number = sceneNumber(action))
        return "scene/" + QString::number(*number);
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
