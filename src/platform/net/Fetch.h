// The two things a coroutine on the main thread waits for: an HTTP answer and the clock. Both throw
// `Cancelled` when their token stops.
#pragma once

#include "base/Clock.h"
#include "platform/net/Async.h"
#include "platform/net/Http.h"

namespace vellmore::net {

Task<HttpResponse> fetch(HttpRequest request, std::stop_token stop);

Task<> sleep(Scheduler& scheduler, double seconds, std::stop_token stop);

// Like `sleep`, but it ends early when any server answers an exchange, a sign that the network is back.
Task<> sleepUntilAnswered(Scheduler& scheduler, double seconds, std::stop_token stop);

} // namespace vellmore::net
