// Notices that the previous run did not quit in order, through a flag file that exists while the
// application runs. Main thread.
#pragma once

namespace vellmore::SessionGuard {

/// Raises the flag, and tells whether the previous run had left it up.
bool start();
void end();

} // namespace vellmore::SessionGuard
