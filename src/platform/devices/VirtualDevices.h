// Devices that the studio itself offers to other programs through PipeWire: nodes that outlive the
// process, the feed that plays into one of them, and who is reading them.
#pragma once

#include "platform/devices/PipeWire.h"

#include <span>

namespace vellmore::pipewire {

/// Asks the server for an adapter node (`factory.name` among `properties`) that stays after this
/// process has gone. False without a connection; the node appears in the graph a moment later.
bool createLingeringNode(const Properties& properties);
/// Asks the server to destroy a node, whoever made it. False without a connection.
bool destroyNode(uint32_t id);

/// Whether a node of another process than this one takes sound from one of `node`'s outputs.
bool isReadByOthers(const Graph& graph, const Node& node);

/// Plays 48 kHz stereo into the inputs of the node named `target`, linking itself there, and
/// again whenever that node comes back. Made and destroyed on any thread but the loop thread's.
class NodeFeed {
public:
    /// Real-time thread: fill all of the interleaved samples. No lock but a short one, no allocation.
    using Fill = std::function<void(std::span<float> interleaved)>;

    NodeFeed(std::string name, std::string target, Fill fill);
    /// No fill runs once this has returned.
    ~NodeFeed();
    NodeFeed(const NodeFeed&) = delete;
    NodeFeed& operator=(const NodeFeed&) = delete;

    /// Whether the stream is there for the links to be made; false when the server refused it.
    bool isOpen() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vellmore::pipewire
