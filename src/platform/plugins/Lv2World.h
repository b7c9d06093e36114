// What the LV2 host's files share: lilv's catalogue, the URI table and a queue between threads.
#pragma once

#include <QString>

#include <lilv/lilv.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace vellmore::lv2 {

template <auto release>
struct Releaser {
    template <typename T>
    void operator()(T* handle) const
    {
        release(handle);
    }
};
using OwnedNode = std::unique_ptr<LilvNode, Releaser<lilv_node_free>>;
using OwnedNodes = std::unique_ptr<LilvNodes, Releaser<lilv_nodes_free>>;

/// One scan of the installed bundles. lilv is not thread-safe: hold `mutex` for every use.
class World {
public:
    /// Reads every bundle of the plug-in folders, which takes long where many are installed.
    World();

    /// The scan that loads use: the one published last, or else a new one.
    static std::shared_ptr<World> current();
    /// Makes `world` the scan that later loads use; the plug-ins already loaded keep theirs.
    static void publish(std::shared_ptr<World> world);
    /// Drops a hold on `world` on a thread of its own: freeing a scan takes long where many bundles are installed.
    static void release(std::shared_ptr<World> world);

    LilvWorld* handle() const { return m_world.get(); }
    const LilvNode* uri(const char* text);

    std::recursive_mutex mutex;

private:
    std::unique_ptr<LilvWorld, Releaser<lilv_world_free>> m_world;
    std::map<std::string, OwnedNode, std::less<>> m_uris;
};

QString textOf(const LilvNode* node);

/// The process's table of URI numbers. Any thread.
LV2_URID_Map* uridMap();
LV2_URID_Unmap* uridUnmap();
LV2_URID urid(const char* uri);

/// Bounded messages from one thread to another; the lock is held only for a copy or a swap.
class MessageQueue {
public:
    /// False when full.
    bool push(uint32_t tag, const void* data, uint32_t size);
    /// From one thread only. Each message is aligned to 8 bytes.
    void drain(const std::function<void(uint32_t tag, const void* data, uint32_t size)>& receive);

private:
    std::mutex m_mutex;
    std::vector<uint64_t> m_incoming;
    std::vector<uint64_t> m_draining;
};

} // namespace vellmore::lv2
