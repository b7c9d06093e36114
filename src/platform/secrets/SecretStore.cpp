#include "platform/secrets/SecretStore.h"

#include <libsecret/secret.h>

#include <memory>
#include <optional>
#include <vector>

namespace vellmore::SecretStore {
namespace {

template <auto release>
struct Releaser {
    template <typename T>
    void operator()(T* object) const
    {
        release(object);
    }
};
template <typename T, auto release = g_object_unref>
using Owned = std::unique_ptr<T, Releaser<release>>;
using Attributes = Owned<GHashTable, g_hash_table_unref>;
using Value = Owned<SecretValue, secret_value_unref>;
using Items = std::vector<Owned<SecretItem>>;

Attributes attributesOf(const QString& service, const std::optional<QString>& account)
{
    Attributes attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    g_hash_table_insert(attributes.get(), g_strdup("service"), g_strdup(service.toUtf8().constData()));
    if (account)
        g_hash_table_insert(attributes.get(), g_strdup("account"), g_strdup(account->toUtf8().constData()));
    return attributes;
}

// Gives libsecret's objects a main context of their own, so that none of their work lands in the window's event loop.
class PrivateContext {
public:
    PrivateContext() { g_main_context_push_thread_default(m_context.get()); }
    ~PrivateContext()
    {
        while (g_main_context_iteration(m_context.get(), false)) {}
        g_main_context_pop_thread_default(m_context.get());
    }

private:
    Owned<GMainContext, g_main_context_unref> m_context{g_main_context_new()};
};

// A fresh connection for each operation: it knows no stale state, and outlives no restart of the keyring.
class Keyring {
public:
    SecretService* service() const { return m_service.get(); }

    // Nothing when the keyring does not answer.
    std::optional<Items> search(const Attributes& attributes) const
    {
        if (!m_service)
            return std::nullopt;
        GError* error = nullptr;
        GList* found = secret_service_search_sync(service(), nullptr, attributes.get(), SECRET_SEARCH_ALL, nullptr, &error);
        if (const Owned<GError, g_error_free> failure{error})
            return std::nullopt;
        Items items;
        for (GList* entry = found; entry; entry = entry->next)
            items.emplace_back(SECRET_ITEM(entry->data));
        g_list_free(found);
        return items;
    }

    std::optional<Items> search(const Item& item) const { return search(attributesOf(item.service, item.account)); }

    Owned<SecretCollection> defaultCollection() const
    {
        return Owned<SecretCollection>(
            secret_collection_for_alias_sync(service(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr));
    }

    // Some keyrings hide their items while locked, so finding nothing in a locked one proves nothing.
    Status statusOf(const std::optional<Items>& items) const
    {
        if (!items)
            return Status::unavailable;
        if (!items->empty())
            return secret_item_get_locked(items->front().get()) ? Status::locked : Status::ok;
        const auto collection = defaultCollection();
        return collection && secret_collection_get_locked(collection.get()) ? Status::locked : Status::notFound;
    }

private:
    PrivateContext m_context;
    Owned<SecretService> m_service{
        secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr)};
};

} // namespace

Reading read(const Item& item)
{
    const Keyring keyring;
    const auto items = keyring.search(item);
    if (const Status status = keyring.statusOf(items); status != Status::ok)
        return {status};
    SecretItem* found = items->front().get();
    const Value value(secret_item_load_secret_sync(found, nullptr, nullptr) ? secret_item_get_secret(found) : nullptr);
    if (!value)
        return {Status::unavailable};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return {Status::ok, QByteArray(bytes, qsizetype(length))};
}

Status write(const Item& item, const QString& label, const QByteArray& value)
{
    const Keyring keyring;
    const auto items = keyring.search(item);
    const Status status = keyring.statusOf(items);
    if (status == Status::locked || status == Status::unavailable)
        return status;
    const Value secret(secret_value_new(value.constData(), value.size(), "text/plain"));
    const bool written = status == Status::ok
        ? secret_item_set_secret_sync(items->front().get(), secret.get(), nullptr, nullptr)
        : secret_service_store_sync(keyring.service(), nullptr, attributesOf(item.service, item.account).get(),
            SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(), secret.get(), nullptr, nullptr);
    return written ? Status::ok : Status::unavailable;
}

void remove(const Item& item)
{
    const Keyring keyring;
    for (const auto& found : keyring.search(item).value_or(Items()))
        secret_item_delete_sync(found.get(), nullptr, nullptr);
}

QStringList accountsOf(const QString& service)
{
    const Keyring keyring;
    QStringList accounts;
    for (const auto& found : keyring.search(attributesOf(service, std::nullopt)).value_or(Items())) {
        const Attributes attributes(secret_item_get_attributes(found.get()));
        if (const auto* account = static_cast<const char*>(g_hash_table_lookup(attributes.get(), "account")))
            accounts.append(QString::fromUtf8(account));
    }
    return accounts;
}

Status unlock(const Item& item)
{
    const Keyring keyring;
    const auto items = keyring.search(item);
    if (!items)
        return Status::unavailable;
    const auto collection = keyring.defaultCollection();
    GList target{items->empty() ? gpointer(collection.get()) : gpointer(items->front().get()), nullptr, nullptr};
    return target.data && secret_service_unlock_sync(keyring.service(), &target, nullptr, nullptr, nullptr) > 0 ? Status::ok
                                                                                                                : Status::locked;
}

} // namespace vellmore::SecretStore
