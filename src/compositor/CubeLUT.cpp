#include "compositor/CubeLUT.h"

#include "base/AppInfo.h"
#include "base/AppPaths.h"
#include "base/Files.h"
#include "model/CameraLook.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cmath>

namespace vellmore {
namespace {

using Triple = std::array<float, 3>;

constexpr qint64 longestFile = 96 << 20;
constexpr size_t mostEntries = size_t(CubeLUT::largestSize) * CubeLUT::largestSize * CubeLUT::largestSize;
constexpr float smallestRange = 0.0001F;

bool endsLine(QChar character)
{
    const char16_t code = character.unicode();
    return (code >= u'\n' && code <= u'\r') || code == 0x85 || code == 0x2028 || code == 0x2029;
}

bool endsToken(QChar character)
{
    return character == u' ' || character == u'\t';
}

/// Visits the pieces between separators that are not empty.
void forEachPiece(QStringView text, auto isSeparator, auto visit)
{
    for (auto begin = text.begin(); begin != text.end();) {
        const auto end = std::find_if(begin, text.end(), isSeparator);
        if (end != begin)
            visit(QStringView(begin, end));
        begin = end == text.end() ? end : end + 1;
    }
}

/// The numbers among the tokens of a line, when there are exactly three.
std::optional<Triple> tripleIn(QStringView line)
{
    Triple numbers{};
    size_t count = 0;
    forEachPiece(line, endsToken, [&](QStringView token) {
        bool isNumber = false;
        const auto number = static_cast<float>(token.toDouble(&isNumber));
        if (isNumber && std::isfinite(number) && count++ < numbers.size())
            numbers[count - 1] = number;
    });
    return count == numbers.size() ? std::optional(numbers) : std::nullopt;
}

struct Reader {
    CubeLUT table;
    Triple minimum{0, 0, 0};
    Triple maximum{1, 1, 1};

    void readKeyword(QStringView line)
    {
        const QStringView keyword(line.begin(), std::find_if(line.begin(), line.end(), endsToken));
        const auto is = [&](QStringView name) { return keyword.compare(name, Qt::CaseInsensitive) == 0; };
        if (is(u"LUT_3D_SIZE"))
            table.size = QStringView(std::find_if(line.rbegin(), line.rend(), endsToken).base(), line.end()).toInt();
        else if (is(u"DOMAIN_MIN"))
            minimum = tripleIn(line).value_or(minimum);
        else if (is(u"DOMAIN_MAX"))
            maximum = tripleIn(line).value_or(maximum);
    }

    void readRow(QStringView line)
    {
        // One entry too many is enough to refuse the file.
        const auto row = table.entries.size() <= mostEntries ? tripleIn(line) : std::nullopt;
        if (!row)
            return;
        const auto channel = [&](size_t c) {
            return ((*row)[c] - minimum[c]) / std::max(maximum[c] - minimum[c], smallestRange);
        };
        table.entries.push_back({channel(0), channel(1), channel(2)});
    }
};

} // namespace

std::optional<CubeLUT> CubeLUT::parse(QStringView text)
{
    Reader reader;
    forEachPiece(text, endsLine, [&](QStringView piece) {
        const QStringView line = piece.trimmed();
        if (line.isEmpty() || line.front() == u'#')
            return;
        if (line.front().isLetter())
            reader.readKeyword(line);
        else
            reader.readRow(line);
    });
    const int size = reader.table.size;
    if (size < 2 || size > largestSize || std::ssize(reader.table.entries) != size * size * size)
        return std::nullopt;
    return std::move(reader.table);
}

std::optional<CubeLUT> CubeLUT::read(const QString& path)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(readFile(path, longestFile).value_or(QByteArray()));
    return utf8.hasError() ? std::nullopt : parse(text);
}

QString CubeLUT::locate(const QString& reference)
{
    if (reference.startsWith(LUTEntry::builtinPrefix))
        return safeFile(resourcePath("LUTs"), LUTEntry::currentFile(reference).mid(LUTEntry::builtinPrefix.size()));
    return safeFile(AppPaths::luts(), reference);
}

gfx::Rgba CubeLUT::lookUp(gfx::Rgba color) const
{
    const gfx::Rgba* corner = entries.data();
    const auto locateOnAxis = [&](float component, int step) {
        const float position = (component > 0 ? std::min(component, 1.0F) : 0) * static_cast<float>(size - 1);
        const int cell = std::min(static_cast<int>(position), size - 2);
        corner += cell * step;
        return position - static_cast<float>(cell);
    };
    const float red = locateOnAxis(color.red, 1);
    const float green = locateOnAxis(color.green, size);
    const float blue = locateOnAxis(color.blue, size * size);
    const auto plane = [&](const gfx::Rgba* first) {
        return between(between(first[0], first[1], red), between(first[size], first[size + 1], red), green);
    };
    return between(plane(corner), plane(corner + size * size), blue);
}

} // namespace vellmore
