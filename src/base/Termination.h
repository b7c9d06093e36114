// SIGTERM, SIGINT and SIGHUP as an ordinary call on the main thread, so that logging out ends a program in good order.
#pragma once

#include <functional>

namespace vellmore {

// Call once, after the application object exists. It also keeps a closed pipe or socket from killing the process.
void onTerminationSignal(std::function<void()> terminate);

} // namespace vellmore
