// The scheduling priority of the threads that a live cannot wait for, and of the work that must give way to them. Any
// thread.
#pragma once

namespace vellmore::threads {

// What the threads that the caller starts afterwards get: those of an encoder that it opens keep the raised priority;
// queues and helpers that it merely happens to start first must not.
enum class Started { ordinary, raised };

// Puts the calling thread ahead of ordinary programs: a nice value of -10, or as near to it as the process may go (root,
// CAP_SYS_NICE, or RLIMIT_NICE as limits.conf grants it). Never lowers the thread's priority. When the process may not go
// all the way, one line of the timing log says so, once.
void raisePriority(Started started);
// For the threads that carry sound from one cycle of the sound server to the next, which must never wait for a busy
// machine: real-time scheduling below the sound server's own threads, as far as the process may (root, CAP_SYS_NICE, or
// RLIMIT_RTPRIO as limits.conf grants it), else `raisePriority`. The threads that it starts do not inherit it.
void raiseToRealTime();
// From now on the calling thread, and the threads that it starts, such as an encoder's, give way to the live and the
// recording: a nice value of 10.
void lowerPriority();

} // namespace vellmore::threads
