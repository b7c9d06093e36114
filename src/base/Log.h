// Diagnostics: plain-text files in the support folder, readable by the user alone, one dated line per event.
// Any thread: the writing happens on a queue, so a caller never waits for the disk. Never log a key, token or account.
#pragma once

#include <QString>

namespace vellmore {

// Appends to `fileName` in the support folder. A file that has grown beyond a million bytes starts afresh.
void appendLog(const QString& fileName, const QString& message);
// Waits until every line so far is in its file.
void flushLogs();

} // namespace vellmore
