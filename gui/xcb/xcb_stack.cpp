#include "gui/xcb/xcb_stack.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace xcbgui {

// Not inlined: "below here" is below this function's own frame, so also below
// its caller's.
[[gnu::noinline]] void ReleaseStackBelowHere() {
  char here = 0;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t below = (reinterpret_cast<uintptr_t>(&here) & ~(page - 1)) - 2 * page;
  uintptr_t start = 0;
  if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, maps))
      if (std::strstr(line, "[stack]")) {
        std::sscanf(line, "%" SCNxPTR, &start);
        break;
      }
    std::fclose(maps);
  }
  if (start && start < below) madvise(reinterpret_cast<void*>(start), below - start, MADV_DONTNEED);
}

}  // namespace xcbgui
