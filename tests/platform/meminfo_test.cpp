/*
 * Checks how the text of /proc/meminfo becomes byte counts, and how those become the figures for
 * RAM and page file. ParseMeminfo() takes the text, ReadMeminfo() does the same from a file, and
 * FiguresFromMeminfo() adds swap to RAM. Recorded files and short made-up texts give exact
 * results, while the running system's file can only be held to bounds. Faults must arrive as
 * EMemoryStatusError, and where the message is compared, its whole text counts.
 */
#include "platform/linux/meminfo.h"

#include <gtest/gtest.h>

#include "meter/errors.h"
#include "tests/support/files.h"

namespace {

using platform::Meminfo;
using platform::ParseMeminfo;

std::string Fixture(const char* name) {
  return test_support::ReadFile(std::string(VAREVIR_FIXTURES) + "/meminfo/" + name);
}

TEST(Meminfo, ReadsARealFileFromAMachineWithoutSwap) {
  const Meminfo m = ParseMeminfo(Fixture("debian12-no-swap.txt"));
  // The file counts in kB and the result in bytes. The LL keeps the product in 64 bits: 24683548 *
  // 1024 is about 25 * 10^9, too much for a 32-bit int.
  EXPECT_EQ(m.memTotal, 24683548LL * 1024);
  EXPECT_EQ(m.memAvailable, 24197488LL * 1024);
  EXPECT_EQ(m.swapTotal, 0);
  EXPECT_EQ(m.swapFree, 0);
  const meter::MemoryFigures f = platform::FiguresFromMeminfo(m);
  // Without swap the page file is the RAM itself.
  EXPECT_EQ(f.totalPageFile, f.totalPhys);
  EXPECT_EQ(f.availPageFile, f.availPhys);
}

TEST(Meminfo, OlderKernelsWithoutMemAvailableCountFreeBuffersAndCache) {
  const Meminfo m = ParseMeminfo(Fixture("kernel-3.10-with-swap.txt"));
  // Without a MemAvailable line the sum stands in for it: 512340 + 104212 + 1203444 = 1819996 kB.
  // The available page file below adds the free swap to the same sum.
  EXPECT_EQ(m.memAvailable, (512340LL + 104212 + 1203444) * 1024);
  const meter::MemoryFigures f = platform::FiguresFromMeminfo(m);
  EXPECT_EQ(f.totalPhys, 4046872LL * 1024);
  EXPECT_EQ(f.totalPageFile, (4046872LL + 2097148) * 1024);
  EXPECT_EQ(f.availPageFile, (512340LL + 104212 + 1203444 + 2081532) * 1024);
}

TEST(Meminfo, ReadsTheRunningSystemsFileInOneGo) {
  const Meminfo m = platform::ReadMeminfo();
  EXPECT_GT(m.memTotal, 0);
  EXPECT_LE(m.memAvailable, m.memTotal + m.swapTotal);
}

struct BadCase {
  const char* name;
  const char* text;
  const char* message;
};

class BadMeminfo : public testing::TestWithParam<BadCase> {};

TEST_P(BadMeminfo, FailsWithAMessageNamingTheFault) {
  try {
    // The second argument is only the name to use in messages; nothing is read from that path.
    ParseMeminfo(GetParam().text, "/proc/meminfo");
    FAIL() << "accepted";
  } catch (const meter::EMemoryStatusError& e) {
    EXPECT_STREQ(e.what(), GetParam().message);
  }
}

// Both swap lines are needed even on a machine without swap, as the NoSwapLines case shows, so a
// text meant to be accepted has to bring them.
constexpr const char* kSwap = "SwapTotal: 0 kB\nSwapFree: 0 kB\n";

// `22` is refused for its missing unit, which is how a file cut off within a number is noticed.
// 9007199254740993 is 2^53 + 1: it fits 64 bits as kB, but times 1024 it passes 2^63.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadMeminfo,
    testing::Values(BadCase{"Empty", "", "/proc/meminfo has no MemTotal line"},
                    BadCase{"Garbage",
                            "\x7f"
                            "ELF\x02\x01\x01",
                            "/proc/meminfo has no MemTotal line"},
                    BadCase{"Truncated", "MemTotal:       24683548 kB\nMemFree:        22",
                            "/proc/meminfo: MemFree is not a count of kB: \"22\""},
                    BadCase{"NoAvailableAndNoCache",
                            "MemTotal: 100 kB\nMemFree: 50 kB\nBuffers: 1 kB\n",
                            "/proc/meminfo has no Cached line"},
                    BadCase{"NoSwapLines", "MemTotal: 100 kB\nMemAvailable: 50 kB\n",
                            "/proc/meminfo has no SwapTotal line"},
                    BadCase{"NotANumber", "MemTotal: lots kB\n",
                            "/proc/meminfo: MemTotal is not a count of kB: \"lots kB\""},
                    BadCase{"Negative", "MemTotal: -5 kB\n",
                            "/proc/meminfo: MemTotal is not a count of kB: \"-5 kB\""},
                    BadCase{"WrongUnit", "MemTotal: 100 MB\n",
                            "/proc/meminfo: MemTotal is not a count of kB: \"100 MB\""},
                    BadCase{"TooLarge", "MemTotal: 99999999999999999999 kB\n",
                            "/proc/meminfo: MemTotal is too large: \"99999999999999999999 kB\""},
                    BadCase{"WouldOverflowAsBytes", "MemTotal: 9007199254740993 kB\n",
                            "/proc/meminfo: MemTotal is too large: \"9007199254740993 kB\""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Meminfo, FiguresStayWithinSixtyFourBitsWhenSummed) {
  // Found by fuzzing: totals of some 10^15 kB overflowed RAM plus swap.
  try {
    ParseMeminfo(Fixture("exbibytes-overflow.txt"));
    FAIL() << "accepted";
  } catch (const meter::EMemoryStatusError& e) {
    EXPECT_STREQ(e.what(), "/proc/meminfo: MemTotal is too large: \"1220000049266188 kB\"");
  }
  // An exbibyte in every field is still taken, and sums without overflow.
  const std::string eib = "1125899906842624 kB\n";
  // 2^50 kB is 2^60 bytes, the largest value taken, so RAM plus swap comes to 2^61. One kB more is
  // refused. MemFree may be missing here because MemAvailable is given.
  const Meminfo m = ParseMeminfo("MemTotal: " + eib + "MemAvailable: " + eib + "SwapTotal: " + eib +
                                 "SwapFree: " + eib);
  EXPECT_EQ(platform::FiguresFromMeminfo(m).totalPageFile, int64_t{1} << 61);
  EXPECT_THROW(ParseMeminfo("MemTotal: 1125899906842625 kB\n"), meter::EMemoryStatusError);
}

TEST(Meminfo, AMissingFileNamesTheFileAndTheReason) {
  try {
    platform::ReadMeminfo("/nonexistent/meminfo");
    FAIL() << "read a missing file";
  } catch (const meter::EMemoryStatusError& e) {
    EXPECT_STREQ(e.what(), "Cannot read /nonexistent/meminfo: No such file or directory");
  }
}

TEST(Meminfo, UnknownLinesAndLaterDuplicatesAreIgnored) {
  const std::string text = std::string("Weird line without colon\nMemTotal: 100 kB\n") +
                           "MemAvailable: 40 kB\nMemTotal: 7 kB\nHugePages_Total: 0\n" + kSwap;
  // The first MemTotal wins: 100 * 1024 = 102400, where the later line would give 7168.
  // HugePages_Total has no unit, yet does no harm, since the unit is not demanded of lines that
  // are not used.
  const Meminfo m = ParseMeminfo(text);
  EXPECT_EQ(m.memTotal, 102400);
  EXPECT_EQ(m.memAvailable, 40960);
}

}  // namespace
