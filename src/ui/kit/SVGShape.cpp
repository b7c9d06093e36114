#include "ui/kit/SVGShape.h"

#include <QHash>
#include <QStringList>
#include <QTransform>

#include <mutex>

namespace vellmore::ui {

namespace {

constexpr double boxSide = 24;

/// A sign or a second decimal point starts a new number: "1.31-.02" and "12.525.02" each hold two.
QStringList tokensOf(const QString& data)
{
    QStringList tokens;
    QString number;
    const auto endNumber = [&] {
        if (!number.isEmpty())
            tokens << std::exchange(number, {});
    };
    for (const QChar character : data) {
        if (character.isLetter() && character != 'e') {
            endNumber();
            tokens << character;
        } else if (character == ',' || character == ' ') {
            endNumber();
        } else {
            if ((character == '-' && !number.endsWith('e')) || (character == '.' && number.contains('.')))
                endNumber();
            number += character;
        }
    }
    endNumber();
    return tokens;
}

class PathReader {
public:
    explicit PathReader(const QString& data)
        : m_tokens(tokensOf(data))
    {
        m_path.setFillRule(Qt::WindingFill);
    }

    QPainterPath read()
    {
        while (m_next < m_tokens.size()) {
            if (const QChar first = m_tokens[m_next].front(); first.isLetter())
                startCommand(first);
            else
                draw();
        }
        return m_path;
    }

private:
    double number() { return m_tokens.value(m_next++).toDouble(); }
    QPointF point(QPointF base) { return base + QPointF{number(), number()}; }

    void startCommand(QChar letter)
    {
        ++m_next;
        m_command = letter;
        if (letter.toLower() == 'z') {
            m_path.closeSubpath();
            m_current = m_start;
        }
    }

    void draw()
    {
        const QPointF base = m_command.isLower() ? m_current : QPointF();
        switch (m_command.toLower().unicode()) {
        case 'm':
            m_path.moveTo(m_start = m_current = point(base));
            m_command = m_command.isLower() ? u'l' : u'L';
            break;
        case 'l': m_path.lineTo(m_current = point(base)); break;
        case 'h': m_path.lineTo(m_current = {base.x() + number(), m_current.y()}); break;
        case 'v': m_path.lineTo(m_current = {m_current.x(), base.y() + number()}); break;
        case 'c': {
            const QPointF points[] = {point(base), point(base), point(base)};
            m_path.cubicTo(points[0], points[1], m_current = points[2]);
            break;
        }
        default: ++m_next;
        }
    }

    const QStringList m_tokens;
    qsizetype m_next = 0;
    QChar m_command = u'M';
    QPointF m_current;
    QPointF m_start;
    QPainterPath m_path;
};

} // namespace

QPainterPath SVGShape::parse(const QString& data)
{
    static std::mutex lock;
    static QHash<QString, QPainterPath> cache;
    if (const std::lock_guard guard(lock); cache.contains(data))
        return cache.value(data);
    const QPainterPath path = PathReader(data).read();
    const std::lock_guard guard(lock);
    return *cache.insert(data, path);
}

QPainterPath SVGShape::path(const QRectF& bounds) const
{
    const double scale = std::min(bounds.width(), bounds.height()) / boxSide;
    return QTransform::fromTranslate(bounds.x(), bounds.y()).scale(scale, scale).map(parse(data));
}

QPainterPath triangle(const QRectF& bounds)
{
    QPainterPath path(bounds.topLeft());
    path.lineTo(bounds.right(), bounds.center().y());
    path.lineTo(bounds.bottomLeft());
    path.closeSubpath();
    return path;
}

} // namespace vellmore::ui
