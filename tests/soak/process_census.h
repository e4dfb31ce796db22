#pragma once
// What this process holds, counted from /proc and the allocator, so that a
// long run can be checked for growth.

#include <cstddef>
#include <cstdint>

namespace soak {

struct Census {
  size_t heapInUse = 0;    // bytes handed out by malloc and not yet freed
  int64_t residentKb = 0;  // VmRSS
  int openFiles = 0;       // entries of /proc/self/fd
  int children = 0;        // child processes, zombies included
  int zombies = 0;
};

Census TakeCensus();

// Waits up to `seconds` for every child process to be gone; returns the last
// census. A zombie never goes, so a failure to reap shows here.
Census WaitForChildrenToGo(double seconds);

}  // namespace soak
