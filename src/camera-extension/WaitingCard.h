// What viewers see while the studio sends nothing: the brand mark, the name, and how to turn the camera on. Drawn once per
// size, on the thread that owns the application object.
#pragma once

#include <QImage>
#include <QStringList>

namespace vellmore::camera {

// In the language of the first of `languages` (the user's preferred ones, best first): French when it begins with "fr",
// else English.
QString waitingMessage(const QStringList& languages);
// LANGUAGE, then LC_ALL, LC_MESSAGES and LANG, as the desktop sets them.
QStringList preferredLanguages();

// Premultiplied BGRA of exactly `size`.
QImage waitingCard(QSize size, const QString& message);

} // namespace vellmore::camera
