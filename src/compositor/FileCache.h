// The decoded form of the files that scenes and looks name. Any thread may ask, and never waits: files are read on a
// queue, and count as absent until then.
#pragma once

#include "base/Clock.h"
#include "base/SerialQueue.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <map>

namespace vellmore {

template <typename Value>
class FileCache {
public:
    struct Decoded {
        std::shared_ptr<const Value> value; ///< Null when the file is of no use.
        qint64 bytes = 0;
    };
    using Locate = std::function<QString(const QString& name)>;
    using Decode = std::function<Decoded(const QString& path)>;

    /// Beyond `budget` bytes, the files that have gone unused the longest are forgotten.
    FileCache(std::string label, qint64 budget, Locate locate, Decode decode)
        : m_budget(budget)
        , m_locate(std::move(locate))
        , m_decode(std::move(decode))
        , m_queue(std::move(label))
    {
    }
    ~FileCache() { m_queue.discardPending(); }

    /// A file that was missing or unreadable is tried again as soon as it changes.
    std::shared_ptr<const Value> get(const QString& name)
    {
        const std::lock_guard guard(m_lock);
        Entry& entry = m_entries[name];
        entry.lastUse = hostTime();
        request(name, entry);
        return entry.decoded.value;
    }

    /// Reads a file that may soon be asked for, if there is room.
    void prefetch(const QString& name)
    {
        const std::lock_guard guard(m_lock);
        if (m_bytes < m_budget / 2)
            request(name, m_entries[name]);
    }

private:
    /// What is on screen stays, whatever the budget.
    static constexpr HostTime protectedTime = 2 * hostTicksPerSecond;

    using Stamp = std::pair<QDateTime, qint64>;
    struct Entry {
        Decoded decoded;
        std::optional<Stamp> tried;
        bool reading = false;
        HostTime lastUse = 0; ///< 0 while it is only prefetched.
    };

    void request(const QString& name, Entry& entry)
    {
        if (!entry.decoded.value && !std::exchange(entry.reading, true))
            m_queue.post([this, name] { read(name); });
    }

    void read(const QString& name)
    {
        const QFileInfo file(m_locate(name));
        const Stamp stamp(file.lastModified(), file.size());
        const bool isFile = file.isFile();

        std::unique_lock guard(m_lock);
        Entry& entry = m_entries[name]; // Only this queue removes entries.
        if (isFile && entry.tried != stamp && (entry.lastUse != 0 || m_bytes < m_budget / 2)) {
            guard.unlock();
            Decoded decoded = m_decode(file.filePath());
            guard.lock();
            m_bytes += decoded.bytes;
            entry.decoded = std::move(decoded);
            entry.tried = stamp;
        }
        entry.reading = false;
        const std::vector<Decoded> surplus = takeSurplus();
        guard.unlock();
    }

    /// For the caller to free outside the lock.
    std::vector<Decoded> takeSurplus()
    {
        const auto age = [](const auto& named) { return std::pair(!named.second.decoded.value, named.second.lastUse); };
        std::vector<Decoded> surplus;
        while (m_bytes > m_budget) {
            const auto oldest = std::ranges::min_element(m_entries, {}, age);
            if (hostTime() - oldest->second.lastUse < protectedTime)
                break;
            m_bytes -= oldest->second.decoded.bytes;
            surplus.push_back(std::move(oldest->second.decoded));
            m_entries.erase(oldest);
        }
        return surplus;
    }

    const qint64 m_budget;
    const Locate m_locate;
    const Decode m_decode;

    std::mutex m_lock;
    std::map<QString, Entry> m_entries;
    qint64 m_bytes = 0;
    SerialQueue m_queue;
};

} // namespace vellmore
