#include "base/Uuid.h"

#include <QRegularExpression>
#include <QUuid>

namespace vellmore {

Uuid Uuid::create()
{
    return *parse(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

std::optional<Uuid> Uuid::parse(const QString& text)
{
    static const QRegularExpression form(R"(\A[[:xdigit:]]{8}(-[[:xdigit:]]{4}){3}-[[:xdigit:]]{12}\z)");
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QString digits = QString(text).remove('-');
    Uuid id;
    id.m_high = digits.first(16).toULongLong(nullptr, 16);
    id.m_low = digits.last(16).toULongLong(nullptr, 16);
    return id;
}

QString Uuid::toString() const
{
    QString text = QString::asprintf("%016llX%016llX", m_high, m_low);
    for (const int position : {8, 13, 18, 23})
        text.insert(position, '-');
    return text;
}

} // namespace vellmore
