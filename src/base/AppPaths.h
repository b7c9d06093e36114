// The application's own folders, each created on first use. Any thread.
#pragma once

#include <QString>

namespace vellmore::AppPaths {

inline const QString folderName = QStringLiteral("Vellmore Live");

QString support(); // readable by the user alone
QString supportFolder(const QString& name);
QString overlays();
QString luts();
QString settingsFile();
QString recordings();
QString desktop();

} // namespace vellmore::AppPaths
