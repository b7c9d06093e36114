#include "base/LeakReports.h"
#include "base/Sanitizers.h"

#if defined(VELLMORE_ADDRESS_SANITIZER)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

namespace vellmore {

void keepLibrariesForLeakReport()
{
#if defined(VELLMORE_ADDRESS_SANITIZER)
    // Named during the walk and opened after it: the walk holds a lock of the loader that a thread loading a library
    // meanwhile takes after its own, so opening from inside the walk would have the two wait for each other for ever.
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* library, size_t, void* found) {
            if (library->dlpi_name && *library->dlpi_name)
                static_cast<std::vector<std::string>*>(found)->emplace_back(library->dlpi_name);
            return 0;
        },
        &names);
    for (const std::string& name : names)
        dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

} // namespace vellmore
