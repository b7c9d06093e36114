#include "base/ShortcutText.h"

#include <QStringList>

#include <algorithm>

namespace vellmore {
namespace {

struct KeySign {
    QChar sign;
    const char* name;
};
// In the order in which they are written.
constexpr KeySign modifiers[] = {{u'⌃', "Super"}, {u'⌘', "Ctrl"}, {u'⌥', "Alt"}, {u'⇧', "Maj"}};
constexpr KeySign keys[] = {{u'↩', "Entrée"}, {u'⇥', "Tab"}};

bool isModifier(QChar character)
{
    return std::ranges::any_of(modifiers, [=](const KeySign& key) { return key.sign == character; });
}

QString modifierNames(QStringView signs)
{
    QStringList names;
    for (const KeySign& key : modifiers) {
        if (signs.contains(key.sign))
            names << key.name;
    }
    return names.join('+');
}

} // namespace

QString spellShortcuts(const QString& text)
{
    QString result = text;
    for (qsizetype start = 0; start < result.size(); ++start) {
        qsizetype end = start;
        while (end < result.size() && isModifier(result.at(end)))
            ++end;
        if (end == start)
            continue;
        const bool keyFollows = end < result.size() && !result.at(end).isSpace() && result.at(end) != ')';
        result.replace(
            start, end - start, modifierNames(QStringView(result).sliced(start, end - start)) + (keyFollows ? "+" : ""));
    }
    for (const KeySign& key : keys) {
        if (result.contains(key.sign))
            result.replace(key.sign, QString(key.name));
    }
    return result;
}

} // namespace vellmore
