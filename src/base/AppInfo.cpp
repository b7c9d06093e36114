#include "base/AppInfo.h"

#include "base/Files.h"
#include "base/Json.h"

#include <QDir>
#include <QHash>

#include <mutex>

namespace vellmore {
namespace {

void flatten(const Json& json, const QString& prefix, QHash<QString, QString>& values)
{
    for (const auto& [key, value] : json.items()) {
        const QString name = prefix + QString::fromStdString(key);
        if (value.is_object())
            flatten(value, name + '.', values);
        else if (const auto text = asString(value))
            values.insert(name, *text);
    }
}

struct Values {
    Values()
    {
        if (const auto json = parseJson(readFile(resourcePath("application.json")).value_or(QByteArray())))
            flatten(*json, {}, byKey);
    }
    std::mutex mutex;
    QHash<QString, QString> byKey;
};

Values& values()
{
    static Values instance;
    return instance;
}

} // namespace

QString programFolder()
{
    static const QString folder = QFileInfo(QFile::symLinkTarget("/proc/self/exe")).path();
    return folder;
}

QString resourcePath(const QString& name)
{
    return QDir::cleanPath(programFolder() + "/../share/vellmore-live") + '/' + name;
}

QString AppInfo::value(const QString& key)
{
    const std::lock_guard lock(values().mutex);
    return values().byKey.value(key);
}

void AppInfo::setValue(const QString& key, const QString& value)
{
    const std::lock_guard lock(values().mutex);
    values().byKey.insert(key, value);
}

QString AppInfo::version()
{
    return value("version");
}

} // namespace vellmore
