#include "scripthost/growth.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace scripthost {
namespace {

constexpr int64_t kGiB = 1024 * kMiB;

TEST(FloorBytes, IsFivePercentButNeverBelow256MiB) {
  EXPECT_EQ(FloorBytes(0), 256 * kMiB);
  EXPECT_EQ(FloorBytes(1 * kGiB), 256 * kMiB);
  // 5 % of 5 GiB is exactly 256 MiB; above it the percentage rules.
  EXPECT_EQ(FloorBytes(5 * kGiB), 256 * kMiB);
  EXPECT_EQ(FloorBytes(5 * kGiB + 20 * kMiB), 257 * kMiB);
  EXPECT_EQ(FloorBytes(64 * kGiB), 64 * kGiB / 20);
}

struct Case {
  const char* what;
  MemorySample sample;
  int64_t taken;
  int64_t target;
  int64_t expected;
};

// "the chunk lands exactly on the floor" names its case TheChunkLandsExactlyOnTheFloor.
std::string CaseName(const testing::TestParamInfo<Case>& info) {
  std::string name;
  bool wordStart = true;
  for (const char* p = info.param.what; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (std::isalnum(c)) {
      name += wordStart ? static_cast<char>(std::toupper(c)) : static_cast<char>(c);
      wordStart = false;
    } else {
      if (c == '%') name += "Percent";
      wordStart = c != '\'';
    }
  }
  return name;
}

class NextChunk : public testing::TestWithParam<Case> {};

TEST_P(NextChunk, TakesAChunkOrStops) {
  const Case& c = GetParam();
  EXPECT_EQ(NextChunkBytes(c.sample, c.taken, c.target, 16 * kMiB), c.expected);
}

// On 1 GiB the floor is 256 MiB; on 64 GiB it is 3.2 GiB.
constexpr int64_t kBigFloor = 64 * kGiB / 20;

INSTANTIATE_TEST_SUITE_P(
    Figures, NextChunk,
    testing::Values(
        Case{"plenty: a whole chunk", {16 * kGiB, 8 * kGiB}, 0, 100 * kMiB, 16 * kMiB},
        Case{"the last chunk is what is left",
             {16 * kGiB, 8 * kGiB},
             96 * kMiB,
             100 * kMiB,
             4 * kMiB},
        Case{"target reached", {16 * kGiB, 8 * kGiB}, 100 * kMiB, 100 * kMiB, 0},
        Case{"nothing asked", {16 * kGiB, 8 * kGiB}, 0, 0, 0},
        Case{"the chunk lands exactly on the floor", {1 * kGiB, 272 * kMiB}, 0, kGiB, 16 * kMiB},
        Case{"the chunk would pass the floor by a byte", {1 * kGiB, 272 * kMiB - 1}, 0, kGiB, 0},
        Case{"already below the floor", {1 * kGiB, 100 * kMiB}, 0, kGiB, 0},
        Case{"a short last chunk still fits",
             {1 * kGiB, 260 * kMiB},
             10 * kMiB,
             14 * kMiB,
             4 * kMiB},
        Case{
            "a big machine's floor is 5 %", {64 * kGiB, kBigFloor + 16 * kMiB}, 0, kGiB, 16 * kMiB},
        Case{"a big machine one byte short", {64 * kGiB, kBigFloor + 16 * kMiB - 1}, 0, kGiB, 0}),
    CaseName);

}  // namespace
}  // namespace scripthost
