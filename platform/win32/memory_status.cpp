#include "platform/memory_status.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "meter/errors.h"
#include "platform/win32/system_message.h"

namespace platform {

namespace {

int64_t Figure(DWORDLONG bytes) {
  return static_cast<int64_t>(
      std::min<DWORDLONG>(bytes, static_cast<DWORDLONG>(std::numeric_limits<int64_t>::max())));
}

}  // namespace

// The extended query: its figures are 64 bits wide, so a machine with more
// than 2 GiB shows its true memory, also from the 32-bit program.
meter::MemoryFigures QueryMemoryStatus() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status))
    throw meter::EMemoryStatusError("Cannot read the memory status: " +
                                    SystemMessage(GetLastError()));
  return {Figure(status.ullTotalPhys), Figure(status.ullAvailPhys), Figure(status.ullTotalPageFile),
          Figure(status.ullAvailPageFile)};
}

}  // namespace platform
