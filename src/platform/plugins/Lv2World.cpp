// lilv's catalogue, the URI table and the message queue. Any thread.
#include "platform/plugins/Lv2World.h"

#include "base/SerialQueue.h"
#include "platform/plugins/Lv2Folders.h"

#include <algorithm>
#include <cstring>
#include <deque>

namespace vellmore::lv2 {
namespace {

constexpr size_t queueWords = 1 << 16;

struct UriTable {
    std::mutex mutex;
    std::deque<std::string> uris;
    std::map<std::string_view, LV2_URID> numbers;
};

// Never destroyed: a plug-in's own thread may still ask while the process exits.
UriTable& uriTable()
{
    static auto* const table = new UriTable;
    return *table;
}

struct Latest {
    std::mutex mutex;
    std::shared_ptr<World> world;
};

Latest& latest()
{
    static Latest latest;
    return latest;
}

size_t wordsFor(uint32_t bytes)
{
    return (static_cast<size_t>(bytes) + 7) / 8;
}

} // namespace

World::World()
    : m_world(lilv_world_new())
{
    // The same folders as those watched, whatever lilv would choose by itself.
    const OwnedNode path(lilv_new_string(handle(), folders().join(':').toUtf8().constData()));
    lilv_world_set_option(handle(), LILV_OPTION_LV2_PATH, path.get());
    lilv_world_load_all(handle());
}

std::shared_ptr<World> World::current()
{
    Latest& shared = latest();
    const std::scoped_lock lock(shared.mutex);
    // Only a first load waits for this scan; a later one finds the last published.
    if (!shared.world)
        shared.world = std::make_shared<World>();
    return shared.world;
}

void World::publish(std::shared_ptr<World> world)
{
    Latest& shared = latest();
    {
        const std::scoped_lock lock(shared.mutex);
        std::swap(shared.world, world);
    }
    // `world` is now the previous scan, freed here unless a loaded plug-in holds it.
}

void World::release(std::shared_ptr<World> world)
{
    // Never destroyed, like the URI table: a plug-in may go while the process exits.
    static auto* const queue = new SerialQueue("korvi.lv2-free");
    queue->post([world = std::move(world)] {});
}

const LilvNode* World::uri(const char* text)
{
    OwnedNode& node = m_uris[text];
    if (!node)
        node.reset(lilv_new_uri(handle(), text));
    return node.get();
}

QString textOf(const LilvNode* node)
{
    return node ? QString::fromUtf8(lilv_node_as_string(node)) : QString();
}

LV2_URID urid(const char* uri)
{
    UriTable& table = uriTable();
    const std::scoped_lock lock(table.mutex);
    if (const auto found = table.numbers.find(uri); found != table.numbers.end())
        return found->second;
    const std::string& stored = table.uris.emplace_back(uri);
    return table.numbers[stored] = static_cast<LV2_URID>(table.uris.size());
}

LV2_URID_Map* uridMap()
{
    static LV2_URID_Map map{nullptr, [](void*, const char* uri) { return urid(uri); }};
    return &map;
}

LV2_URID_Unmap* uridUnmap()
{
    static LV2_URID_Unmap unmap{nullptr, [](void*, LV2_URID number) -> const char* {
                                    UriTable& table = uriTable();
                                    const std::scoped_lock lock(table.mutex);
                                    const bool isKnown = number >= 1 && number <= table.uris.size();
                                    return isKnown ? table.uris[number - 1].c_str() : nullptr;
                                }};
    return &unmap;
}

bool MessageQueue::push(uint32_t tag, const void* data, uint32_t size)
{
    const std::scoped_lock lock(m_mutex);
    const size_t start = m_incoming.size();
    if (start + 1 + wordsFor(size) > queueWords)
        return false;
    m_incoming.resize(start + 1 + wordsFor(size));
    m_incoming[start] = static_cast<uint64_t>(tag) << 32 | size;
    if (size > 0)
        std::memcpy(m_incoming.data() + start + 1, data, size);
    return true;
}

void MessageQueue::drain(const std::function<void(uint32_t, const void*, uint32_t)>& receive)
{
    {
        const std::scoped_lock lock(m_mutex);
        m_draining.swap(m_incoming);
    }
    for (size_t at = 0; at < m_draining.size();) {
        const auto size = static_cast<uint32_t>(m_draining[at]);
        receive(static_cast<uint32_t>(m_draining[at] >> 32), m_draining.data() + at + 1, size);
        at += 1 + wordsFor(size);
    }
    m_draining.clear();
}

} // namespace vellmore::lv2
