#include "accounts/Keychain.h"

#include "base/Json.h"
#include "base/SerialQueue.h"
#include "base/Text.h"
#include "platform/secrets/SecretStore.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace vellmore::Keychain {
namespace {

using SecretStore::Status;
using Entries = std::map<QString, QString>;

// How long a read may take before the keyring counts as one that does not answer, until it does.
constexpr std::chrono::seconds patience{5};

SecretStore::Item vaultItem()
{
    return {"Vellmore Live", "clés et comptes"};
}

struct Vault {
    Entries keys; // by platform
    Entries secrets; // by name
    bool operator==(const Vault&) const = default;
};

std::optional<Entries> decodeEntries(const Json& json)
{
    if (!json.is_object())
        return std::nullopt;
    Entries entries;
    for (const auto& [name, value] : json.items()) {
        const auto text = asString(value);
        if (!text)
            return std::nullopt;
        entries[QString::fromStdString(name)] = *text;
    }
    return entries;
}

std::optional<Vault> decode(const QByteArray& bytes)
{
    const Json json = parseJson(bytes).value_or(Json());
    const auto keys = decodeEntries(member(json, "keys"));
    const auto secrets = decodeEntries(member(json, "secrets"));
    return keys && secrets ? std::optional(Vault{*keys, *secrets}) : std::nullopt;
}

Json encodeEntries(const Entries& entries)
{
    Json json = Json::object();
    for (const auto& [name, value] : entries)
        json[name.toStdString()] = value;
    return json;
}

Status write(const Vault& vault)
{
    const Json json{{"keys", encodeEntries(vault.keys)}, {"secrets", encodeEntries(vault.secrets)}};
    return SecretStore::write(vaultItem(), "Vellmore Live — clés de stream et comptes", dumpJson(json));
}

// Earlier versions kept one item for each key and each secret.
Vault migrateOldEntries()
{
    Vault vault;
    std::vector<SecretStore::Item> migrated;
    const auto take = [&](const SecretStore::Item& item, Entries& entries) {
        if (const auto reading = SecretStore::read(item); reading.status == Status::ok) {
            entries[item.account] = QString::fromUtf8(reading.value);
            migrated.push_back(item);
        }
    };
    const QString oldKeys = "Korvi Studio stream keys";
    for (const QString& account : SecretStore::accountsOf(oldKeys)) {
        if (fromRawValue<Platform>(account))
            take({oldKeys, account}, vault.keys);
    }
    const QString oldSecrets = "Korvi Studio accounts";
    for (const QString& account : SecretStore::accountsOf(oldSecrets))
        take({oldSecrets, account}, vault.secrets);

    if (!migrated.empty() && write(vault) == Status::ok && decode(SecretStore::read(vaultItem()).value) == vault) {
        for (const SecretStore::Item& item : migrated)
            SecretStore::remove(item);
    }
    return vault;
}

// The next change overwrites a vault that we cannot decode, and its owner may yet want what is in it.
Status keepCopy(const QByteArray& undecodable)
{
    return SecretStore::write(
        {vaultItem().service, "clés et comptes (copie illisible)"}, "Vellmore Live — copie de clés illisibles", undecodable);
}

struct Loaded {
    Status status = Status::ok;
    Vault vault;
};

Loaded load()
{
    const SecretStore::Reading reading = SecretStore::read(vaultItem());
    if (reading.status == Status::locked || reading.status == Status::unavailable)
        return {reading.status};
    if (const auto vault = decode(reading.value))
        return {Status::ok, *vault};
    if (const Status copied = reading.value.isEmpty() ? Status::ok : keepCopy(reading.value); copied != Status::ok)
        return {copied};
    return {Status::ok, migrateOldEntries()};
}

Failure describe(Status status)
{
    if (status == Status::ok)
        return std::nullopt;
    if (status == Status::locked)
        return L("Le trousseau de clés est verrouillé : déverrouille-le, puis réessaie.");
    return L("Aucun trousseau de clés ne répond : les clés de stream et les comptes ne peuvent être ni lus ni enregistrés. "
             "Installe ou lance GNOME Keyring, KWallet ou KeePassXC.");
}

class Store;
Store& store();

// The vault in memory. The keyring is only ever called from the queues, and no caller waits for it: a getter answers from
// memory, and one that finds the vault unread has it read in the background.
class Store {
public:
    std::optional<QString> find(Entries Vault::*entries, const QString& name)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_cache) {
            missed();
            return std::nullopt;
        }
        const Entries& known = (*m_cache).*entries;
        const auto found = known.find(name);
        return found == known.end() ? std::nullopt : std::optional(found->second);
    }

    Failure set(Entries Vault::*entries, const QString& name, const QString& value)
    {
        const std::lock_guard lock(m_mutex);
        m_mayPrompt = true; // the user is at work on a credential, so asking again is no nuisance
        if (!m_cache && !isReading()) {
            missed();
            return describe(m_loadStatus);
        }
        const auto edit = [=](Vault& vault) {
            if (value.isEmpty())
                (vault.*entries).erase(name);
            else
                (vault.*entries)[name] = value;
        };
        if (!m_cache) {
            // The vault is only ever written whole, so the change waits for it to be read.
            m_edits.push_back(edit);
            post();
            return std::nullopt;
        }
        Vault changed = *m_cache;
        edit(changed);
        if (changed == *m_cache && !m_unsaved)
            return std::nullopt;
        m_cache = changed; // even if the write fails, the change holds for this run
        m_unsaved = true;
        post();
        // The write comes later: the failure known is the last one's.
        return describe(m_saveStatus);
    }

    bool reading()
    {
        const std::lock_guard lock(m_mutex);
        if (m_cache)
            return false;
        if (isReading())
            post();
        return isReading();
    }

    Failure problem()
    {
        const std::lock_guard lock(m_mutex);
        if (m_cache || isReading())
            return std::nullopt;
        missed();
        return describe(m_loadStatus);
    }

    void allowPrompt()
    {
        const std::lock_guard lock(m_mutex);
        m_mayPrompt = true;
    }

    void setListener(std::function<void()> listener)
    {
        const std::lock_guard lock(m_mutex);
        m_listener = std::move(listener);
    }

    void forget()
    {
        m_queue.sync([this] {
            const std::lock_guard lock(m_mutex);
            m_cache.reset();
            m_edits.clear();
            m_unsaved = false;
            m_saveStatus = Status::ok;
            begin();
        });
    }

    // Waits for what has been posted so far.
    void flush() { m_queue.sync(); }

private:
    // Locked. The first read since the vault was forgotten is under way, and has not yet outlasted the patience.
    bool isReading() const { return !m_cache && !m_settled; }

    // Locked. A getter that found nothing is told when the vault is readable again, and has it read again.
    void missed()
    {
        m_missed = true;
        if (!m_cache)
            post();
    }

    // Locked.
    void begin()
    {
        m_settled = false;
        m_giveUpAt = {};
    }

    // Locked. Has the queue load or save, unless it is about to.
    void post()
    {
        if (std::exchange(m_posted, true))
            return;
        const std::uint64_t ticket = ++m_asked;
        m_queue.post([this] { serve(); });
        if (!m_settled && m_giveUpAt == std::chrono::steady_clock::time_point{}) {
            m_giveUpAt = std::chrono::steady_clock::now() + patience;
            m_watchQueue.post([this, ticket] { giveUpUnlessServed(ticket); });
        }
    }

    // A keyring that keeps silent for longer than it is given counts as one that does not answer, until it does.
    void giveUpUnlessServed(std::uint64_t ticket)
    {
        std::unique_lock lock(m_mutex);
        if (m_progress.wait_until(lock, m_giveUpAt, [&] { return m_served >= ticket || m_settled; }))
            return;
        m_settled = true;
        m_missed = true;
        m_loadStatus = Status::unavailable;
        tell(lock);
    }

    // At exit, which tears down the libraries that a call to the keyring is made with: lets what is asked of the keyring
    // end, for as long as a keyring that answers takes, and then starts nothing more.
    void close()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait_for(lock, patience, [this] { return !m_posted && !m_serving; });
        m_closed = true;
    }

    void serve()
    {
        std::unique_lock lock(m_mutex);
        m_posted = false;
        if (m_closed)
            return;
        m_serving = true;
        serveLocked(lock);
        m_serving = false;
        m_idle.notify_all();
        // Once the keyring has been called, so that this runs before what its libraries do at exit.
        static std::once_flag closingAtExit;
        std::call_once(closingAtExit, [] { std::atexit([] { store().close(); }); });
    }

    void serveLocked(std::unique_lock<std::mutex>& lock)
    {
        const std::uint64_t ticket = m_asked;
        const bool wasReading = isReading();
        const Status status = m_cache ? Status::ok : fill(lock);
        if (m_cache && !m_edits.empty()) {
            for (const auto& edit : std::exchange(m_edits, {}))
                edit(*m_cache);
            m_unsaved = true;
        }
        if (m_cache)
            m_saveStatus = save(lock);
        m_served = ticket;
        m_settled = true;
        m_progress.notify_all();
        const bool locked = status == Status::locked || m_saveStatus == Status::locked;
        if (locked && std::exchange(m_mayPrompt, false) && !std::exchange(m_prompting, true))
            m_promptQueue.post([this] { prompt(); });
        const bool readable = m_cache && std::exchange(m_missed, false);
        if (readable || wasReading)
            tell(lock);
    }

    void tell(std::unique_lock<std::mutex>& lock)
    {
        if (!m_listener)
            return;
        const auto listener = m_listener;
        lock.unlock();
        listener();
        lock.lock();
    }

    Status fill(std::unique_lock<std::mutex>& lock)
    {
        lock.unlock();
        const Loaded loaded = load();
        lock.lock();
        if (loaded.status != Status::ok)
            m_loadStatus = loaded.status;
        else if (!m_cache)
            m_cache = loaded.vault;
        return loaded.status;
    }

    Status save(std::unique_lock<std::mutex>& lock)
    {
        if (!m_unsaved)
            return Status::ok;
        const Vault vault = *m_cache;
        lock.unlock();
        const Status status = write(vault);
        lock.lock();
        m_unsaved = status != Status::ok || m_cache != vault;
        if (m_unsaved && status == Status::ok)
            post();
        return status;
    }

    void prompt()
    {
        const Status status = SecretStore::unlock(vaultItem());
        const std::lock_guard lock(m_mutex);
        m_prompting = false;
        if (status == Status::ok)
            post();
    }

    std::mutex m_mutex; // guards all below, and is never held while calling the keyring
    std::condition_variable m_progress;
    std::optional<Vault> m_cache; // nothing until a load succeeds: an unreadable vault is never overwritten
    std::vector<std::function<void(Vault&)>> m_edits; // made since the last save, in order
    bool m_unsaved = false;
    bool m_missed = false;
    bool m_mayPrompt = true;
    bool m_prompting = false;
    bool m_settled = false; // the last read begun has ended, or has outlasted the patience
    Status m_loadStatus = Status::unavailable; // of the last load that failed
    Status m_saveStatus = Status::ok;
    std::function<void()> m_listener;

    bool m_posted = false;
    bool m_serving = false;
    bool m_closed = false;
    std::condition_variable m_idle;
    std::uint64_t m_asked = 0;
    std::uint64_t m_served = 0;
    std::chrono::steady_clock::time_point m_giveUpAt;

    SerialQueue m_queue{"korvi.keychain"};
    SerialQueue m_promptQueue{"korvi.keychain.prompt"};
    SerialQueue m_watchQueue{"korvi.keychain.watch"};
};

Store& store()
{
    static Store& instance = *new Store; // never destroyed: quitting must not wait for an open password prompt
    return instance;
}

} // namespace

QString streamKey(Platform platform)
{
    return store().find(&Vault::keys, rawValue(platform)).value_or(QString());
}

Failure setStreamKey(const QString& key, Platform platform)
{
    return store().set(&Vault::keys, rawValue(platform), trimSpacesAndNewlines(key));
}

std::optional<QString> secret(const QString& name)
{
    return store().find(&Vault::secrets, name);
}

Failure setSecret(const std::optional<QString>& value, const QString& name)
{
    return store().set(&Vault::secrets, name, value.value_or(QString()));
}

Failure problem()
{
    return store().problem();
}

bool isReading()
{
    return store().reading();
}

void flush()
{
    store().flush();
}

void allowPrompt()
{
    store().allowPrompt();
}

void onSettled(std::function<void()> call)
{
    store().setListener(std::move(call));
}

void forgetCache()
{
    store().forget();
}

} // namespace vellmore::Keychain
