// Whether the network has come back, as the servers themselves tell it: any exchange that gets an answer is proof.
// Main thread only.
#pragma once

#include <functional>
#include <memory>

namespace vellmore::net {

// Told by the HTTP and WebSocket clients.
void noteAnswered();

// Calls `call` once, at the next answer from any server. Dropping the result forgets it.
[[nodiscard]] std::shared_ptr<void> whenAnswered(std::function<void()> call);

} // namespace vellmore::net
