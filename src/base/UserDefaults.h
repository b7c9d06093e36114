// The few remembered values that are not settings, such as where a floating window was. Any thread.
#pragma once

#include <QVariant>

namespace vellmore::UserDefaults {

QVariant value(const QString& key); // invalid when never set
void setValue(const QString& key, const QVariant& value);
void remove(const QString& key);

} // namespace vellmore::UserDefaults
