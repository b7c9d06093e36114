// The one place where credentials are kept: stream keys and account secrets, together in one item of the desktop's keyring,
// and never in a file. It is read once and then answered from memory. Any thread.
//
// A keyring that is locked or stuck never holds a caller for long: the getters then find nothing, the setters say why, and
// the password prompt runs in the background.
#pragma once

#include "base/Files.h"
#include "model/Destination.h"

#include <functional>

namespace vellmore::Keychain {

// Empty when there is none.
QString streamKey(Platform platform);
// The key is trimmed; an empty one removes the entry. The failure is for the caller to show.
Failure setStreamKey(const QString& key, Platform platform);

std::optional<QString> secret(const QString& name);
// The value is stored as it is; an absent or empty one removes the entry.
Failure setSecret(const std::optional<QString>& value, const QString& name);

// Why the credentials cannot be read at present, if so.
Failure problem();
// A locked keyring prompts once by itself, and again for each setter. This lets the next getter prompt too.
void allowPrompt();
// `call` runs, on any thread, when credentials that a caller could not get have become readable. One listener.
void onBecameReadable(std::function<void()> call);

// Drops what is held in memory, so that the next call reads the keyring again.
void forgetCache();

} // namespace vellmore::Keychain
