#pragma once
// The program's own code and constants given back once the window runs
// (own_code.cpp).
#include <link.h>

#include <cstddef>
#include <cstdint>

namespace platform {

// Whole pages of memory, from `begin` up to (not including) `end`.
struct PageRange {
  uintptr_t begin = 0;
  uintptr_t end = 0;
  friend bool operator==(const PageRange&, const PageRange&) = default;
};

// [begin, end) widened to whole pages of `pageSize` bytes (a power of two);
// empty when `end` is not past `begin`.
PageRange WholePages(uintptr_t begin, uintptr_t end, uintptr_t pageSize);

// The pages of the loadable segments in `headers` (of an object loaded at
// `base`) that are never written: those of read-only and executable
// segments, less any page they share with a writable one (relocated data,
// variables), which is the process's own copy. At most `room` ranges go to
// `ranges`; returns how many did.
size_t UnwrittenPages(const ElfW(Phdr) * headers, size_t count, uintptr_t base, uintptr_t pageSize,
                      PageRange* ranges, size_t room);

// Gives back the program's own read-only and executable pages: they are the
// file's, never written, and come back from it (from the page cache, mostly)
// if a click or an error box ever runs that code again. The code a tick runs
// and the constants it reads (laid together at link time, see
// app/tick_code.ld) become mappings of their own, so that a tick's page
// faults bring back only them, not the 64 kB around each fault that the
// kernel maps for a fault in a larger mapping. For after start, once the
// first drawing is on the screen. Does nothing where the code was patched at
// load (text relocations).
void GiveBackOwnCode();

}  // namespace platform
