#pragma once
#include <cstdint>

namespace meter {

// One sample of the system's memory status, in bytes. 64 bits wide so that
// machines with more than 2 GiB show their true figures.
struct MemoryFigures {
  int64_t totalPhys = 0;      // T
  int64_t availPhys = 0;      // A
  int64_t totalPageFile = 0;  // TP
  int64_t availPageFile = 0;  // AP
};

}  // namespace meter
