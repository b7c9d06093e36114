#include "base/Memory.h"

#include <malloc.h>

namespace vellmore {

void giveLargeBlocksBackWhenFreed()
{
    // Setting the threshold also ends the allocator's habit of raising it each time such a block is freed.
    constexpr int largeBlockBytes = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
}

} // namespace vellmore
