// Leaves a dated backtrace in a folder when the program dies of a fault (a bad access, an abort), so that the next launch
// can offer to send it. The handler calls only what is safe in a signal handler, into buffers prepared beforehand.
#pragma once

#include <QString>

namespace vellmore {

// Once, early in main. Files are named `prefix`-YYYY-MM-DD-HHMMSS-PID`extension`, in UTC.
void installCrashHandler(const QString& folder, const QString& prefix, const QString& extension, const QString& version);

} // namespace vellmore
