// The few threads that share the rows of a picture with the thread that asked for it.
#pragma once

#include <functional>

namespace vellmore::gfx {

/// Runs `task(0)` to `task(count - 1)` in any order and returns when all are done. The caller works too,
/// and works alone while the threads serve another caller, so nobody queues behind anybody.
void inParallel(int count, const std::function<void(int)>& task);

} // namespace vellmore::gfx
