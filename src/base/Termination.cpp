#include "base/Termination.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/eventfd.h>

namespace vellmore {

void onTerminationSignal(std::function<void()> terminate)
{
    static const int signalled = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    auto* notifier = new QSocketNotifier(signalled, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [terminate = std::move(terminate)] {
        eventfd_t count = 0;
        if (eventfd_read(signalled, &count) == 0)
            terminate();
    });
    for (const int number : {SIGTERM, SIGINT, SIGHUP})
        std::signal(number, [](int) { eventfd_write(signalled, 1); });
    std::signal(SIGPIPE, [](int) {}); // a handler rather than SIG_IGN, which child processes would inherit
}

} // namespace vellmore
