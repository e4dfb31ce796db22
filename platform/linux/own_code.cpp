#include "platform/linux/own_code.h"

#include <elf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

// Where the linker put the code a tick runs and the constants it reads;
// absent (null) from a link without app/tick_code.ld.
extern "C" {
[[gnu::weak, gnu::visibility("hidden")]] extern const char varevir_tick_code_start[];
[[gnu::weak, gnu::visibility("hidden")]] extern const char varevir_tick_code_end[];
[[gnu::weak, gnu::visibility("hidden")]] extern const char varevir_tick_data_start[];
[[gnu::weak, gnu::visibility("hidden")]] extern const char varevir_tick_data_end[];
}

namespace platform {

PageRange WholePages(uintptr_t begin, uintptr_t end, uintptr_t pageSize) {
  if (end <= begin) return {};
  return {begin & ~(pageSize - 1), (end + pageSize - 1) & ~(pageSize - 1)};
}

size_t UnwrittenPages(const ElfW(Phdr) * headers, size_t count, uintptr_t base, uintptr_t pageSize,
                      PageRange* ranges, size_t room) {
  const auto pages = [&](const ElfW(Phdr) & h) {
    return WholePages(base + h.p_vaddr, base + h.p_vaddr + h.p_memsz, pageSize);
  };
  size_t found = 0;
  for (size_t i = 0; i < count && found < room; ++i) {
    const ElfW(Phdr)& h = headers[i];
    if (h.p_type != PT_LOAD || (h.p_flags & PF_W)) continue;
    PageRange r = pages(h);
    for (size_t j = 0; j < count; ++j) {
      const ElfW(Phdr)& w = headers[j];
      if (w.p_type != PT_LOAD || !(w.p_flags & PF_W)) continue;
      const PageRange written = pages(w);
      if (written.end <= r.begin || r.end <= written.begin) continue;
      // Segments follow one another: a written one shares at most the first
      // or the last page.
      if (written.begin <= r.begin)
        r.begin = std::min(r.end, written.end);
      else
        r.end = written.begin;
    }
    if (r.begin < r.end) ranges[found++] = r;
  }
  return found;
}

namespace {

bool PatchedAtLoad(const ElfW(Dyn) * dynamic) {
  for (; dynamic && dynamic->d_tag != DT_NULL; ++dynamic)
    if (dynamic->d_tag == DT_TEXTREL ||
        (dynamic->d_tag == DT_FLAGS && (dynamic->d_un.d_val & DF_TEXTREL)))
      return true;
  return false;
}

struct Program {
  ElfW(Addr) base = 0;
  const ElfW(Phdr) * headers = nullptr;
  ElfW(Half) count = 0;
};

// The first object dl_iterate_phdr() reports is the program itself.
int TakeProgram(dl_phdr_info* info, size_t, void* data) {
  *static_cast<Program*>(data) = {info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum};
  return 1;
}

}  // namespace

void GiveBackOwnCode() {
  Program program;
  dl_iterate_phdr(TakeProgram, &program);
  if (!program.headers) return;
  for (size_t i = 0; i < program.count; ++i)
    if (program.headers[i].p_type == PT_DYNAMIC && PatchedAtLoad(reinterpret_cast<const ElfW(Dyn)*>(
                                                       program.base + program.headers[i].p_vaddr)))
      return;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Every range is found before the first is given back: the program
  // headers lie in the first of them. What runs after the first madvise()
  // (this function, see app/tick_code.ld) lies with the tick's code, so that
  // it brings back nothing else.
  PageRange unwritten[8];
  const size_t count = UnwrittenPages(program.headers, program.count, program.base, page, unwritten,
                                      std::size(unwritten));
  // Different advice makes the tick's code and constants mappings of their
  // own; without read-ahead, what was pushed out of memory comes back a page
  // at a time, as it is used.
  const char* const ticks[][2] = {{varevir_tick_code_start, varevir_tick_code_end},
                                  {varevir_tick_data_start, varevir_tick_data_end}};
  for (const auto& [start, end] : ticks) {
    if (!start || !end) continue;
    const PageRange tick =
        WholePages(reinterpret_cast<uintptr_t>(start), reinterpret_cast<uintptr_t>(end), page);
    if (tick.begin < tick.end)
      madvise(reinterpret_cast<void*>(tick.begin), tick.end - tick.begin, MADV_RANDOM);
  }
  for (size_t i = 0; i < count; ++i)
    madvise(reinterpret_cast<void*>(unwritten[i].begin), unwritten[i].end - unwritten[i].begin,
            MADV_DONTNEED);
}

}  // namespace platform
