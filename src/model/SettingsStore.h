// The settings file and its daily copies. The file holds secrets, so only its owner may read it or
// any copy. Any thread: saving replaces the file in one step.
#pragma once

#include "base/Files.h"
#include "model/SettingsJson.h"

#include <QDateTime>

namespace vellmore::SettingsStore {

struct HistoryEntry {
    QDateTime date;
    QString path;

    bool operator==(const HistoryEntry&) const = default;
};

struct Opened {
    AppSettings settings;
    // Where the file was kept aside, when some of it could not be read and took its defaults.
    std::optional<QString> setAside;
};

// The stored record, else a fresh one. A file that cannot be read whole is first copied aside,
// since the next save overwrites it; the five newest of those copies are kept.
Opened open();
AppSettings load();
// The record of any settings file.
std::optional<AppSettings> load(const QString& path);
// The same, telling whether some of it could not be read.
std::optional<DecodedSettings> read(const QString& path);
// A failure is logged and leaves the previous file.
bool save(const AppSettings& settings);
// The same, saying what went wrong.
Failure saveOrSayWhy(const AppSettings& settings);

QString historyFolder();
// Takes that day's copy unless it exists, and keeps the 21 newest. Gives the records of those that went, whose media
// nothing may name any more.
std::vector<AppSettings> snapshotDaily(QDate today = QDate::currentDate());
// Newest first.
std::vector<HistoryEntry> history();

} // namespace vellmore::SettingsStore
