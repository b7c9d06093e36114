#include "platform/net/Fetch.h"

#include "platform/net/Reachability.h"

namespace vellmore::net {

Task<HttpResponse> fetch(HttpRequest request, std::stop_token stop)
{
    throwIfStopped(stop);
    Pause pause(stop);
    HttpResponse response;
    const HttpCall call(std::move(request), [&](HttpResponse answer) {
        response = std::move(answer);
        pause.resume();
    });
    co_await pause.wait();
    co_return response;
}

Task<> sleep(Scheduler& scheduler, double seconds, std::stop_token stop)
{
    Pause pause(stop);
    const Timer timer = scheduler.after(seconds, [&] { pause.resume(); });
    co_await pause.wait();
}

Task<> sleepUntilAnswered(Scheduler& scheduler, double seconds, std::stop_token stop)
{
    Pause pause(stop);
    const Timer timer = scheduler.after(seconds, [&] { pause.resume(); });
    const auto waiter = whenAnswered([&] { pause.resume(); });
    co_await pause.wait();
}

} // namespace vellmore::net
