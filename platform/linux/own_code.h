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

// The pages of `range` outside `hole`: none, one, or two when the hole lies
// within it. They go to `parts`; returns how many.
size_t PagesOutside(PageRange range, PageRange hole, PageRange parts[2]);

// Locks `ranges` in memory as they are used (their pages resident now, and
// the rest once touched), if together they fit within the process's
// RLIMIT_MEMLOCK; returns whether they are locked. Locked pages are never
// reclaimed, however short of memory the machine runs.
bool LockAsUsed(const PageRange* ranges, size_t count);

// Gives back the program's own read-only and executable pages, but those of
// the code a tick runs and the constants it reads (laid together at link
// time, see app/tick_code.ld): the others are the file's, never written, and
// come back from it (from the page cache, mostly) if a click or an error box
// ever runs that code again. The first time, the tick's pages are locked as
// they are used, so that a meter runs without reading its own file when
// memory runs short; where the limit is too low they stay unlocked. Either
// way they become mappings of their own, so that a tick's page faults bring
// back only them, not the 64 kB around each fault that the kernel maps for
// a fault in a larger mapping. For after start, once the first drawing is on
// the screen, and again after use. Does nothing where the code was patched
// at load (text relocations).
void GiveBackOwnCode();

}  // namespace platform
