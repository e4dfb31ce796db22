#include "scripthost/blanks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace scripthost {
namespace {

constexpr int64_t kGiB = 1024 * kMiB;

bool AllBlanks(const char16_t* text, int64_t characters) {
  return std::all_of(text, text + characters, [](char16_t c) { return c == 0x0020; });
}

TEST(FillBlanks, WritesTwoByteBlanksAndNothingBeyond) {
  // 75 characters: whole blocks of the wide stores, then a ragged tail.
  std::vector<char16_t> text(77, u'x');
  FillBlanks(text.data() + 1, 75);
  EXPECT_EQ(text.front(), u'x');
  EXPECT_TRUE(AllBlanks(text.data() + 1, 75));
  EXPECT_EQ(text.back(), u'x');
  // As VBScript holds them on this machine: 0x20 then 0x00.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data() + 1);
  EXPECT_EQ(bytes[0], 0x20);
  EXPECT_EQ(bytes[1], 0x00);
}

TEST(GrowBlanks, WithRoomToSpareTakesTheWholeStringChunkByChunk) {
  // 10 000-byte chunks start part way into pages, as a short last chunk does.
  BlankString blanks(1'000'000);
  int readings = 0;
  const auto plenty = [&] {
    ++readings;
    return MemorySample{16 * kGiB, 8 * kGiB};
  };
  EXPECT_EQ(GrowBlanks(blanks, plenty, 10'000), GrowthEnd::kComplete);
  ASSERT_EQ(blanks.TakenBytes(), 2'000'000);
  EXPECT_TRUE(AllBlanks(blanks.Data(), 1'000'000));
  EXPECT_EQ(readings, 200);  // one reading before each chunk
}

TEST(GrowBlanks, StopsWhereTheNextChunkWouldPassTheFloor) {
  // 1 GiB of RAM has a 256 MiB floor; 3 MiB above it is all there is to take,
  // and what the host takes is no longer available.
  BlankString blanks(4 * kMiB);
  const auto shrinking = [&] {
    return MemorySample{kGiB, 256 * kMiB + 3 * kMiB - blanks.TakenBytes()};
  };
  EXPECT_EQ(GrowBlanks(blanks, shrinking, kMiB), GrowthEnd::kStoppedAtFloor);
  ASSERT_EQ(blanks.TakenBytes(), 3 * kMiB);
  EXPECT_TRUE(AllBlanks(blanks.Data(), 3 * kMiB / 2));
}

TEST(GrowBlanks, TakesNothingWhenAlreadyAtTheFloor) {
  BlankString blanks(1000);
  EXPECT_EQ(GrowBlanks(blanks,
                       [] {
                         return MemorySample{kGiB, 256 * kMiB};
                       }),
            GrowthEnd::kStoppedAtFloor);
  EXPECT_EQ(blanks.TakenBytes(), 0);
}

TEST(GrowBlanks, AnEmptyStringNeedsNoReading) {
  BlankString blanks(0);
  const auto unreadable = []() -> MemorySample { throw std::runtime_error("not to be read"); };
  EXPECT_EQ(GrowBlanks(blanks, unreadable), GrowthEnd::kComplete);
  EXPECT_EQ(blanks.TakenBytes(), 0);
}

TEST(GrowBlanks, AGaugeThatCannotReadStopsTheGrowth) {
  BlankString blanks(1000);
  const auto unreadable = []() -> MemorySample { throw std::runtime_error("no figures"); };
  EXPECT_THROW(GrowBlanks(blanks, unreadable), std::runtime_error);
  EXPECT_EQ(blanks.TakenBytes(), 0);
}

}  // namespace
}  // namespace scripthost
