// How the program asks the C library to manage its memory.
#pragma once

namespace vellmore {

// Call first thing in main. Frames of a megabyte and more come and go on many threads, dozens of times a second. Left to
// itself the allocator soon serves them from the heaps of those threads instead of the system, where the gaps they leave
// are never given back: a live of an hour grows by gigabytes. Kept apart, each goes back to the system when it is freed.
void giveLargeBlocksBackWhenFreed();

} // namespace vellmore
