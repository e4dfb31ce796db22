// The memory status as the Windows build reads it, checked against what the
// Linux kernel under Wine says.
#include "platform/memory_status.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/win32/emulation.h"

namespace {

// MemTotal from /proc/meminfo, through Wine's Z: drive; 0 where there is none.
long long KernelTotalBytes() {
  std::ifstream meminfo("Z:\\proc\\meminfo");
  std::string key;
  long long kb = 0;
  while (meminfo >> key) {
    if (key == "MemTotal:" && meminfo >> kb) return kb * 1024;
    meminfo.ignore(1 << 10, '\n');
  }
  return 0;
}

TEST(Win32MemoryStatus, FiguresHangTogether) {
  if (const auto reason = win32_test::BrokenFiguresReason(); !reason.empty())
    GTEST_SKIP() << reason;
  const meter::MemoryFigures f = platform::QueryMemoryStatus();
  EXPECT_GT(f.totalPhys, 0);
  EXPECT_GT(f.availPhys, 0);
  EXPECT_LE(f.availPhys, f.totalPhys);
  EXPECT_GE(f.totalPageFile, f.totalPhys) << "the commit limit takes in all of memory";
  EXPECT_LE(f.availPageFile, f.totalPageFile);
}

// The true total, also beyond 2 or 4 GiB, where the old 32-bit query stops.
TEST(Win32MemoryStatus, TheTotalIsTheMachinesWhole) {
  const long long kernel = KernelTotalBytes();
  if (kernel == 0) GTEST_SKIP() << "not under Wine on Linux";
  if (const auto reason = win32_test::BrokenFiguresReason(); !reason.empty())
    GTEST_SKIP() << reason;
  const long long total = platform::QueryMemoryStatus().totalPhys;
  EXPECT_NEAR(static_cast<double>(total), static_cast<double>(kernel), 1 << 20);
}

}  // namespace
