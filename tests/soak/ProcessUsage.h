// What another process holds and has used, as the kernel counts it.
#pragma once

#include <QtGlobal>

namespace vellmore::test {

struct ProcessUsage {
    double cpuSeconds = 0;
    double residentMB = 0;
    int threads = 0;
    int descriptors = 0;
    // How long the render thread has been ready to run with no processor free for it, since it started.
    double renderQueuedSeconds = 0;

    // All zero once the process has gone.
    static ProcessUsage of(qint64 pid);
};

} // namespace vellmore::test
