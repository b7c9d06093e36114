// For builds with AddressSanitizer: what a plug-in that Qt unloads at exit still held would be reported as a leak of no
// module at all, which no suppression can tell apart from ours. Elsewhere this does nothing.
#pragma once

namespace vellmore {

// Call as the program ends, and before unloading code that may keep memory: every library loaded so far stays mapped until
// the leak report has been made.
void keepLibrariesForLeakReport();

} // namespace vellmore
