// Every text that the user reads goes through L(). Also the few text operations that QString lacks. Any thread.
#pragma once

#include <QString>
#include <QStringList>

#include <concepts>
#include <initializer_list>
#include <variant>

namespace vellmore {

struct FormatArgument {
    FormatArgument(QString text)
        : value(std::move(text))
    {
    }
    FormatArgument(const char* text)
        : value(QString::fromUtf8(text))
    {
    }
    FormatArgument(std::integral auto number)
        : value(static_cast<qint64>(number))
    {
    }
    FormatArgument(std::floating_point auto number)
        : value(static_cast<double>(number))
    {
    }

    std::variant<QString, qint64, double> value;
};

// Fills %@, %d, %02d, %x, %.1f, %+.0f, %g, %2$@, %% and the like. The process locale has no say, and an argument is never
// read as a format. A placeholder without an argument stays as it is.
QString formatArguments(const QString& pattern, std::initializer_list<FormatArgument> arguments);

template <typename... Arguments>
QString formatText(const QString& pattern, const Arguments&... arguments)
{
    return formatArguments(pattern, {FormatArgument(arguments)...});
}

// The wording of resources/wording.tsv for this French key, or the key itself.
QString L(const QString& key);

template <typename First, typename... Others>
QString L(const QString& key, const First& first, const Others&... others)
{
    return formatText(L(key), first, others...);
}

// Characters as a reader counts them: an emoji, or a letter with its accents, is one.
QStringList graphemes(const QString& text);
int graphemeCount(const QString& text);
QString firstGraphemes(const QString& text, int count);
QString lastGraphemes(const QString& text, int count);

// Removes spaces and tabs at both ends, but keeps line breaks.
QString trimSpaces(const QString& text);
// Removes spaces, tabs and line breaks at both ends.
QString trimSpacesAndNewlines(const QString& text);

} // namespace vellmore
