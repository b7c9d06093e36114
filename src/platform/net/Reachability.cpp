#include "platform/net/Reachability.h"

#include <utility>
#include <vector>

namespace vellmore::net {
namespace {

using Waiter = std::function<void()>;

std::vector<std::weak_ptr<Waiter>>& waiters()
{
    static std::vector<std::weak_ptr<Waiter>> list;
    return list;
}

} // namespace

void noteAnswered()
{
    for (const auto& entry : std::exchange(waiters(), {})) {
        if (const auto waiter = entry.lock())
            (*waiter)();
    }
}

std::shared_ptr<void> whenAnswered(std::function<void()> call)
{
    auto waiter = std::make_shared<Waiter>(std::move(call));
    waiters().push_back(waiter);
    return waiter;
}

} // namespace vellmore::net
