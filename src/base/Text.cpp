#include "base/Text.h"

#include "base/AppInfo.h"
#include "base/Files.h"
#include "base/ShortcutText.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <unicode/ubrk.h>

namespace vellmore {
namespace {

QHash<QString, QString> readWording()
{
    QHash<QString, QString> table;
    const QString text = QString::fromUtf8(readFile(resourcePath("wording.tsv")).value_or(QByteArray()));
    for (QString line : text.split('\n')) {
        const QStringList columns = line.replace("\\n", "\n").split('\t');
        if (columns.size() == 2 && !line.startsWith('#'))
            table.insert(columns[0], columns[1]);
    }
    return table;
}

QString spell(const FormatArgument& argument, QChar conversion, int precision)
{
    if (const auto* text = std::get_if<QString>(&argument.value))
        return *text;
    const auto* whole = std::get_if<qint64>(&argument.value);
    const double real = whole ? static_cast<double>(*whole) : std::get<double>(argument.value);
    if (conversion == 'f' || conversion == 'g') {
        // Through the C library's rounding (to even on an exact half), but with Qt's locale-free decimal point.
        const int digits = precision < 0 ? 6 : precision;
        return conversion == 'f' && digits == 0 ? QString::number(std::nearbyint(real), 'f', 0)
                                                : QString::number(real, conversion.toLatin1(), digits);
    }
    if (!whole)
        return conversion == '@' ? QString::number(real) : QString::number(std::trunc(real), 'f', 0);
    if (conversion.toLower() != 'x')
        return QString::number(*whole);
    const QString hex = QString::number(*whole, 16);
    return conversion == 'X' ? hex.toUpper() : hex;
}

QString pad(QString text, const QString& flags, int width)
{
    if (flags.contains('+') && !text.startsWith('-'))
        text.prepend('+');
    const QString::size_type missing = std::max<QString::size_type>(0, width - text.size());
    if (flags.contains('-'))
        return text.leftJustified(width);
    if (flags.contains('0'))
        return text.insert(text.startsWith('-') || text.startsWith('+') ? 1 : 0, QString(missing, '0'));
    return text.rightJustified(width);
}

} // namespace

QString formatArguments(const QString& pattern, std::initializer_list<FormatArgument> arguments)
{
    static const QRegularExpression placeholder(R"(%%|%(?:(\d)\$)?([-+0]*)(\d{0,2})(?:\.(\d{1,2}))?l{0,2}([@sdiufgxX]))");
    QString result;
    qsizetype copied = 0;
    std::size_t next = 0;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(pattern)) {
        result += QStringView(pattern).sliced(copied, match.capturedStart() - copied);
        copied = match.capturedEnd();
        if (match.captured() == "%%") {
            result += '%';
            continue;
        }
        const std::size_t index = match.capturedLength(1) ? match.captured(1).toUInt() - 1 : next++;
        if (index >= arguments.size()) {
            result += match.captured();
            continue;
        }
        const int precision = match.capturedLength(4) ? match.captured(4).toInt() : -1;
        result += pad(
            spell(arguments.begin()[index], match.captured(5).at(0), precision), match.captured(2), match.captured(3).toInt());
    }
    return result += QStringView(pattern).sliced(copied);
}

QString L(const QString& key)
{
    static const QHash<QString, QString> wording = readWording();
    return spellShortcuts(wording.value(key, key));
}

QStringList graphemes(const QString& text)
{
    QStringList result;
    // ICU, because Qt 6.4 cuts a flag in two when it follows another emoji.
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UBreakIterator, void (*)(UBreakIterator*)> breaks(
        ubrk_open(UBRK_CHARACTER, "", reinterpret_cast<const UChar*>(text.constData()), static_cast<int>(text.size()), &status),
        ubrk_close);
    for (int start = 0, end = 0; breaks && (end = ubrk_next(breaks.get())) != UBRK_DONE; start = end)
        result << text.sliced(start, end - start);
    return result;
}

int graphemeCount(const QString& text)
{
    return static_cast<int>(graphemes(text).size());
}

QString firstGraphemes(const QString& text, int count)
{
    return text.size() <= count ? text : graphemes(text).mid(0, std::max(0, count)).join(QString());
}

QString lastGraphemes(const QString& text, int count)
{
    const QStringList all = graphemes(text);
    return all.mid(std::max<qsizetype>(0, all.size() - std::max(0, count))).join(QString());
}

QString trimSpaces(const QString& text)
{
    const auto blank = [](QChar c) { return c == '\t' || c.category() == QChar::Separator_Space; };
    QStringView rest(text);
    while (!rest.isEmpty() && blank(rest.front()))
        rest = rest.sliced(1);
    while (!rest.isEmpty() && blank(rest.back()))
        rest.chop(1);
    return rest.toString();
}

QString trimSpacesAndNewlines(const QString& text)
{
    return text.trimmed();
}

} // namespace vellmore
