// The program's own pages given back once it runs: which pages qualify, and
// that the program runs on as before once they are gone.
#include "platform/linux/own_code.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <numeric>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/emulator.h"

namespace platform {

void PrintTo(const PageRange& r, std::ostream* os) {
  *os << std::hex << "[0x" << r.begin << ", 0x" << r.end << ")";
}

}  // namespace platform

namespace {

using platform::PageRange;

constexpr uintptr_t kPage = 0x1000;

TEST(OwnCode, WholePagesWidensToThePagesTouched) {
  const struct {
    uintptr_t begin, end;
    PageRange pages;
  } cases[] = {
      {0x1000, 0x3000, {0x1000, 0x3000}},  // whole pages already
      {0x1001, 0x1002, {0x1000, 0x2000}},  // within one page
      {0x1fff, 0x2001, {0x1000, 0x3000}},  // across a page's end
      {0x1000, 0x1000, {}},                // nothing
      {0x3000, 0x1000, {}},                // the wrong way round
  };
  for (const auto& c : cases)
    EXPECT_EQ(platform::WholePages(c.begin, c.end, kPage), c.pages)
        << std::hex << c.begin << "-" << c.end;
}

ElfW(Phdr) Segment(ElfW(Word) type, ElfW(Word) flags, ElfW(Addr) vaddr,
                   decltype(ElfW(Phdr)::p_memsz) size) {
  ElfW(Phdr) h{};
  h.p_type = type;
  h.p_flags = flags;
  h.p_vaddr = vaddr;
  h.p_memsz = size;
  return h;
}

std::vector<PageRange> Unwritten(const std::vector<ElfW(Phdr)>& headers, uintptr_t base = 0,
                                 size_t room = 8) {
  std::vector<PageRange> ranges(room);
  ranges.resize(
      platform::UnwrittenPages(headers.data(), headers.size(), base, kPage, ranges.data(), room));
  return ranges;
}

TEST(OwnCode, UnwrittenPagesAreThoseOfReadOnlyAndExecutableSegments) {
  // As the linker lays out a program: headers and symbols, code, constants,
  // then the relocated data and variables (with the tables that are not
  // loaded segments in between).
  const std::vector<ElfW(Phdr)> program = {
      Segment(PT_PHDR, PF_R, 0x40, 0x310),
      Segment(PT_LOAD, PF_R, 0, 0x56a0),
      Segment(PT_LOAD, PF_R | PF_X, 0x6000, 0x1d8d9),
      Segment(PT_LOAD, PF_R, 0x24000, 0xf0a8),
      Segment(PT_LOAD, PF_R | PF_W, 0x34d60, 0x2140),
      Segment(PT_DYNAMIC, PF_R | PF_W, 0x35d80, 0x210),
      Segment(PT_GNU_RELRO, PF_R, 0x34d60, 0x12a0),
  };
  EXPECT_EQ(Unwritten(program),
            (std::vector<PageRange>{{0, 0x6000}, {0x6000, 0x24000}, {0x24000, 0x34000}}));
  // Where the program was loaded, as on this machine's word size.
  const uintptr_t base =
      sizeof(uintptr_t) == 8 ? static_cast<uintptr_t>(0x55d000000000ull) : uintptr_t{0x56555000};
  EXPECT_EQ(Unwritten(program, base)[1], (PageRange{base + 0x6000, base + 0x24000}));
}

TEST(OwnCode, PagesSharedWithWrittenSegmentsStay) {
  const struct {
    const char* layout;
    std::vector<ElfW(Phdr)> headers;
    std::vector<PageRange> unwritten;
  } cases[] = {
      {"code ending in the page where the data begins",
       {Segment(PT_LOAD, PF_R | PF_X, 0, 0x1800), Segment(PT_LOAD, PF_R | PF_W, 0x1800, 0x1000)},
       {{0, 0x1000}}},
      {"constants beginning in the page where the data ends",
       {Segment(PT_LOAD, PF_R | PF_W, 0, 0x800), Segment(PT_LOAD, PF_R, 0x800, 0x2800)},
       {{0x1000, 0x3000}}},
      {"constants within the data's page",
       {Segment(PT_LOAD, PF_R | PF_W, 0x1000, 0x100), Segment(PT_LOAD, PF_R, 0x1100, 0x100)},
       {}},
      {"only written segments",
       {Segment(PT_LOAD, PF_R | PF_W, 0, 0x3000),
        Segment(PT_LOAD, PF_R | PF_W | PF_X, 0x3000, 0x1000)},
       {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Unwritten(c.headers), c.unwritten) << c.layout;
}

TEST(OwnCode, UnwrittenPagesFillNoMoreThanTheRoomGiven) {
  const std::vector<ElfW(Phdr)> headers = {Segment(PT_LOAD, PF_R, 0, 0x1000),
                                           Segment(PT_LOAD, PF_R | PF_X, 0x1000, 0x1000)};
  EXPECT_EQ(Unwritten(headers, 0, 1), (std::vector<PageRange>{{0, 0x1000}}));
}

TEST(OwnCode, PagesOutsideAHoleAreThoseBeforeItAndAfterIt) {
  const struct {
    const char* where;
    PageRange hole;
    std::vector<PageRange> parts;
  } cases[] = {
      {"within", {0x3000, 0x5000}, {{0x1000, 0x3000}, {0x5000, 0x8000}}},
      {"at the start", {0x1000, 0x2000}, {{0x2000, 0x8000}}},
      {"at the end", {0x6000, 0x8000}, {{0x1000, 0x6000}}},
      {"across the start", {0, 0x2000}, {{0x2000, 0x8000}}},
      {"across the end", {0x7000, 0x9000}, {{0x1000, 0x7000}}},
      {"over all of it", {0, 0x9000}, {}},
      {"before it", {0, 0x1000}, {{0x1000, 0x8000}}},
      {"after it", {0x8000, 0x9000}, {{0x1000, 0x8000}}},
      {"empty", {}, {{0x1000, 0x8000}}},
  };
  for (const auto& c : cases) {
    PageRange parts[2];
    const size_t n = platform::PagesOutside({0x1000, 0x8000}, c.hole, parts);
    EXPECT_EQ(std::vector<PageRange>(parts, parts + n), c.parts) << "a hole " << c.where;
  }
  PageRange parts[2];
  EXPECT_EQ(platform::PagesOutside({}, {0x1000, 0x2000}, parts), 0u) << "an empty range";
}

// The kB of the mapping at `address` that /proc/self/smaps counts as locked;
// -1 when there is no such mapping.
long LockedKb(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<uintptr_t>(address);
  bool inside = false;
  std::string line;
  while (std::getline(smaps, line)) {
    uintptr_t begin = 0, end = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> begin >> dash >> end && dash == '-')
      inside = begin <= at && at < end;
    else if (inside && line.rfind("Locked:", 0) == 0)
      return std::stol(line.substr(7));
  }
  return -1;
}

// Pages of memory of its own, the first of them used.
struct Pages {
  explicit Pages(size_t count)
      : size(count * kPageSize),
        memory(static_cast<char*>(
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))) {
    memory[0] = 1;
  }
  Pages(const Pages&) = delete;
  Pages& operator=(const Pages&) = delete;
  ~Pages() { munmap(memory, size); }
  PageRange Range() const {
    return {reinterpret_cast<uintptr_t>(memory), reinterpret_cast<uintptr_t>(memory) + size};
  }
  static inline const size_t kPageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  size_t size;
  char* memory;
};

// The process's limit on locked memory, lowered for the test's while.
class MemlockLimit {
 public:
  explicit MemlockLimit(rlim_t bytes) {
    getrlimit(RLIMIT_MEMLOCK, &before_);
    rlimit lowered = before_;
    lowered.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_MEMLOCK, &lowered), 0);
  }
  ~MemlockLimit() { setrlimit(RLIMIT_MEMLOCK, &before_); }

 private:
  rlimit before_{};
};

// Whether the kernel (or the emulator in its place) locks pages as they are
// used: kernels before 4.4 and qemu-user have no mlock2().
bool LocksOnFault() {
  static char probe;
  if (mlock2(&probe, 1, MLOCK_ONFAULT) != 0) return false;
  munlock(&probe, 1);
  return true;
}

TEST(OwnCode, PagesAreLockedAsTheyAreUsedWithinTheLimit) {
  if (const std::string why = test_support::EmulatorCannot(
          "which does not show the guest's locked pages in /proc/self/smaps as the kernel does");
      !why.empty())
    GTEST_SKIP() << why;
  const bool onFault = LocksOnFault();
  const Pages pages(4);
  const PageRange range = pages.Range();
  {
    const MemlockLimit limit(16 * Pages::kPageSize);
    ASSERT_TRUE(platform::LockAsUsed(&range, 1));
  }
  const long kb = static_cast<long>(Pages::kPageSize / 1024);
  if (!onFault) {
    // Without mlock2() the whole range is locked at once.
    EXPECT_EQ(LockedKb(pages.memory), 4 * kb);
  } else {
    // Those used so far, then one more as it is used.
    EXPECT_EQ(LockedKb(pages.memory), kb);
    pages.memory[2 * Pages::kPageSize] = 1;
    EXPECT_EQ(LockedKb(pages.memory), 2 * kb);
  }
  munlock(pages.memory, range.end - range.begin);
}

TEST(OwnCode, PagesBeyondTheLimitStayUnlocked) {
  const Pages first(2), second(2);
  const PageRange ranges[] = {first.Range(), second.Range()};
  // Root may lock beyond the limit; the limit is kept all the same.
  const MemlockLimit limit(3 * Pages::kPageSize);
  EXPECT_FALSE(platform::LockAsUsed(ranges, 2));
  EXPECT_EQ(LockedKb(first.memory), 0);
  EXPECT_EQ(LockedKb(second.memory), 0);
  EXPECT_TRUE(platform::LockAsUsed(ranges, 1)) << "one range within it";
  munlock(first.memory, ranges[0].end - ranges[0].begin);
}

// Relocated at load: pointers the loader wrote into this program's pages.
const char* const kRelocated[] = {"uno", "dos", "tres"};
const unsigned char kConstants[] = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9};

[[gnu::noinline]] int Thrower(int n) {
  if (n > 2) throw std::runtime_error("tres");
  return n;
}

TEST(OwnCode, TheProgramRunsOnAsBeforeOnceItsCodeIsGivenBack) {
  const int sum = std::accumulate(std::begin(kConstants), std::end(kConstants), 0);
  platform::GiveBackOwnCode();
  // The code, the constants and the relocated data are as they were, and the
  // unwinder still finds its tables.
  EXPECT_EQ(std::accumulate(std::begin(kConstants), std::end(kConstants), 0), sum);
  EXPECT_EQ(std::string(kRelocated[0]) + kRelocated[1] + kRelocated[2], "unodostres");
  EXPECT_THROW(Thrower(3), std::runtime_error);
  EXPECT_EQ(Thrower(2), 2);
  // A second time does no harm.
  platform::GiveBackOwnCode();
  EXPECT_EQ(std::string(kRelocated[2]), "tres");
}

}  // namespace
