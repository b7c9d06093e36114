// The one place where credentials are kept: stream keys and account secrets, together in one item of the desktop's keyring,
// and never in a file. It is read once, in the background, and then answered from memory. Any thread; no call waits for
// the keyring.
//
// Until the first read has ended the getters find nothing, which then says nothing of what is stored: `isReading` tells
// the two apart. A keyring that is locked or stuck ends that wait: the getters then find nothing, the setters say why, and
// the password prompt runs in the background.
#pragma once

#include "base/Files.h"
#include "model/Destination.h"

#include <functional>

namespace vellmore::Keychain {

// True until the first read has ended, or has taken longer than a keyring that answers takes. Starts it if need be.
bool isReading();

// Empty when there is none, or while the keyring is read.
QString streamKey(Platform platform);
// The key is trimmed; an empty one removes the entry. The failure is for the caller to show: while the keyring is read,
// the change waits for it; once the credentials are in memory, it holds at once and is written behind, and the failure is
// that of the last write.
Failure setStreamKey(const QString& key, Platform platform);

std::optional<QString> secret(const QString& name);
// The value is stored as it is; an absent or empty one removes the entry.
Failure setSecret(const std::optional<QString>& value, const QString& name);

// Why the credentials cannot be read at present, if so.
Failure problem();
// A locked keyring prompts once by itself, and again for each setter. This lets the next getter prompt too.
void allowPrompt();
// `call` runs, on any thread, when a read has ended or given up, and when credentials that a caller could not get have
// become readable. One listener.
void onSettled(std::function<void()> call);

// Drops what is held in memory, so that the next call reads the keyring again.
void forgetCache();
// Waits for the reads and writes asked so far. Not on the main thread: for tests and for quitting.
void flush();

} // namespace vellmore::Keychain
