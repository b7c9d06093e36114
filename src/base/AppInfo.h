// What ships with the program: its resources, and application.json with its version and every outside address. Any thread.
#pragma once

#include <QString>

namespace vellmore {

// The folder of the running program.
QString programFolder();
// A file under share/vellmore-live, beside that folder.
QString resourcePath(const QString& name);

namespace AppInfo {

// A text of application.json; "twitch.api" looks inside the object "twitch". Empty when there is none.
QString value(const QString& key);
// Replaces a value for this process: how a test points a service at its loopback stand-in.
void setValue(const QString& key, const QString& value);

QString version();

} // namespace AppInfo
} // namespace vellmore
