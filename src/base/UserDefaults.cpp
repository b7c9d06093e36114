#include "base/UserDefaults.h"

#include "base/AppPaths.h"

#include <QSettings>

namespace vellmore::UserDefaults {
namespace {

QSettings store()
{
    return QSettings(AppPaths::folderName, "defaults");
}

} // namespace

QVariant value(const QString& key)
{
    return store().value(key);
}

void setValue(const QString& key, const QVariant& value)
{
    store().setValue(key, value);
}

void remove(const QString& key)
{
    store().remove(key);
}

} // namespace vellmore::UserDefaults
