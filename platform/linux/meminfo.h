#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "meter/figures.h"

namespace platform {

inline constexpr const char* kMeminfoPath = "/proc/meminfo";

// The few /proc/meminfo fields the meter uses, in bytes.
struct Meminfo {
  int64_t memTotal = 0;
  // MemAvailable; on kernels without it, MemFree + Buffers + Cached.
  int64_t memAvailable = 0;
  int64_t swapTotal = 0;
  int64_t swapFree = 0;
};

// Parses the text of /proc/meminfo. `source` names the file in messages.
// Throws meter::EMemoryStatusError naming the missing or malformed field.
Meminfo ParseMeminfo(std::string_view text, std::string_view source = kMeminfoPath);

// Reads and parses the file in one read. Throws meter::EMemoryStatusError.
Meminfo ReadMeminfo(const char* path = kMeminfoPath);

// Physical memory is RAM; the page file is RAM plus swap, which is also what
// Wine reports to Windows programs.
meter::MemoryFigures FiguresFromMeminfo(const Meminfo& info);

}  // namespace platform
