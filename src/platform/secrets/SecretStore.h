// The desktop's keyring (the Secret Service), as items addressed by a service and an account. Every call blocks for as long
// as the keyring, or its password prompt, takes: never on the main thread.
#pragma once

#include <QByteArray>
#include <QStringList>

namespace vellmore::SecretStore {

struct Item {
    QString service;
    QString account;
};

enum class Status { ok, notFound, locked, unavailable };

struct Reading {
    Status status = Status::unavailable;
    QByteArray value;
};

// Never prompts.
Reading read(const Item& item);
// Updates the item, or adds it under `label`. Says `locked` rather than prompt for the password.
Status write(const Item& item, const QString& label, const QByteArray& value);
void remove(const Item& item);
QStringList accountsOf(const QString& service);

// Asks the user for the password of the keyring that holds `item`, or would hold it.
Status unlock(const Item& item);

} // namespace vellmore::SecretStore
