#include "base/LeakReports.h"
#include "base/Sanitizers.h"

#if defined(VELLMORE_ADDRESS_SANITIZER)
#include <dlfcn.h>
#include <link.h>
#endif

namespace vellmore {

void keepLibrariesForLeakReport()
{
#if defined(VELLMORE_ADDRESS_SANITIZER)
    dl_iterate_phdr(
        [](dl_phdr_info* library, size_t, void*) {
            if (library->dlpi_name && *library->dlpi_name)
                dlopen(library->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

} // namespace vellmore
