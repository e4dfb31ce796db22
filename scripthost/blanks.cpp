#include "scripthost/blanks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace scripthost {

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;  // Linux's value, for older C libraries
#endif

}  // namespace

void FillBlanks(char16_t* out, size_t count) {
  // Blocks of a size known here let the compiler write each in a few wide
  // stores; a loop over a count it cannot see writes two bytes at a time.
  constexpr size_t kBlock = 32;
  size_t done = 0;
  for (; count - done >= kBlock; done += kBlock) std::fill_n(out + done, kBlock, u' ');
  std::fill_n(out + done, count - done, u' ');
}

BlankString::BlankString(int32_t characters) : targetBytes_(int64_t{2} * characters) {
  if (targetBytes_ <= 0) return;
  // Inaccessible address space is not counted against the commit limit; each
  // chunk is counted when Extend makes it writable.
  void* block = mmap(nullptr, static_cast<size_t>(targetBytes_), PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  base_ = static_cast<char*>(block);
  // Faults are dear, in a virtual machine above all: huge pages take the
  // memory in a five-hundredth of them. Where the kernel will not, small
  // pages do the same work.
  madvise(base_, static_cast<size_t>(targetBytes_), MADV_HUGEPAGE);
}

BlankString::~BlankString() {
  if (base_ != nullptr) munmap(base_, static_cast<size_t>(targetBytes_));
}

bool BlankString::Extend(int64_t bytes) {
  // The chunk may start inside a page the last one already opened.
  static const int64_t pageBytes = sysconf(_SC_PAGESIZE);
  const int64_t from = takenBytes_ / pageBytes * pageBytes;
  const int64_t to = takenBytes_ + bytes;
  char* const start = base_ + from;
  const auto length = static_cast<size_t>(to - from);
  if (mprotect(start, length, PROT_READ | PROT_WRITE) != 0) return false;
  // Taking the chunk's pages in one call is cheaper than a fault for each.
  // Kernels before 5.14 do not know the call; the fill below faults them in.
  if (madvise(start, length, kPopulateWrite) != 0 && errno == ENOMEM) return false;
  FillBlanks(reinterpret_cast<char16_t*>(base_ + takenBytes_), static_cast<size_t>(bytes / 2));
  takenBytes_ = to;
  return true;
}

GrowthEnd GrowBlanks(BlankString& blanks, const MemoryGauge& gauge, int64_t chunkBytes) {
  while (blanks.TakenBytes() < blanks.TargetBytes()) {
    const int64_t next =
        NextChunkBytes(gauge(), blanks.TakenBytes(), blanks.TargetBytes(), chunkBytes);
    if (next == 0) return GrowthEnd::kStoppedAtFloor;
    if (!blanks.Extend(next)) return GrowthEnd::kRefused;
  }
  return GrowthEnd::kComplete;
}

}  // namespace scripthost
