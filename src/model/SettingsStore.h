// The settings file and its daily copies. The file holds secrets, so only its owner may read it or
// any copy. Any thread: saving replaces the file in one step.
#pragma once

#include "model/AppSettings.h"

#include <QDateTime>

namespace vellmore::SettingsStore {

struct HistoryEntry {
    QDateTime date;
    QString path;

    bool operator==(const HistoryEntry&) const = default;
};

// The stored record, else a fresh one. A file that cannot be read whole is first copied aside,
// since the next save overwrites it.
AppSettings load();
// The record of any settings file.
std::optional<AppSettings> load(const QString& path);
// A failure is logged and leaves the previous file.
bool save(const AppSettings& settings);

QString historyFolder();
// Takes that day's copy unless it exists, and keeps the 21 newest.
void snapshotDaily(QDate today = QDate::currentDate());
// Newest first.
std::vector<HistoryEntry> history();

} // namespace vellmore::SettingsStore
