// Keeps what is slow to draw under a text of everything that shapes it. One thread.
#pragma once

#include "platform/gfx/Picture.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

namespace vellmore {

template <typename... Parts>
QString cacheKey(const Parts&... parts)
{
    return QStringList{QVariant(parts).toString()...}.join('|');
}

/// Emptied as a whole when it is full: what is still on screen comes back within a picture.
template <typename Value>
class Cache {
public:
    explicit Cache(int capacity)
        : m_capacity(capacity)
    {
    }

    /// The reference holds until the next call.
    const Value& get(const QString& key, auto make)
    {
        if (const auto known = m_values.constFind(key); known != m_values.cend())
            return *known;
        if (m_values.size() >= m_capacity)
            clear();
        return *m_values.insert(key, make());
    }

    void clear() { m_values.clear(); }

private:
    int m_capacity;
    QHash<QString, Value> m_values;
};

using PictureCache = Cache<gfx::Picture>;

} // namespace vellmore
