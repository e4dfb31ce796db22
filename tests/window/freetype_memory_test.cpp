// FreeType's memory region, called as FreeType calls it.
#include "gui/xcb/xcb_freetype_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

using xcbgui::FreeTypeMemory;

struct Calls {
  FreeTypeMemory region;
  FT_Memory m = region.Memory();
  void* Alloc(long size) { return m->alloc(m, size); }
  void Free(void* block) { m->free(m, block); }
  void* Realloc(void* block, long oldSize, long newSize) {
    return m->realloc(m, oldSize, newSize, block);
  }
};

bool Aligned(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }

TEST(FreeTypeMemory, BlocksAreAlignedDistinctAndFromTheRegion) {
  Calls f;
  void* blocks[4];
  const long sizes[4] = {1, 24, 100, 4096};
  for (int i = 0; i < 4; ++i) {
    blocks[i] = f.Alloc(sizes[i]);
    ASSERT_NE(blocks[i], nullptr);
    EXPECT_TRUE(Aligned(blocks[i]));
    EXPECT_TRUE(f.region.Holds(blocks[i]));
    std::memset(blocks[i], 0xA5, static_cast<size_t>(sizes[i]));
  }
  for (int i = 1; i < 4; ++i)
    EXPECT_GE(static_cast<char*>(blocks[i]), static_cast<char*>(blocks[i - 1]) + sizes[i - 1]);
  EXPECT_EQ(f.Alloc(0), nullptr);
}

// Where the next block lands shows which space came back.
TEST(FreeTypeMemory, OnlyTheMostRecentBlockGivesItsSpaceBack) {
  {
    Calls f;
    char* older = static_cast<char*>(f.Alloc(64));
    char* recent = static_cast<char*>(f.Alloc(200));
    f.Free(older);
    char* next = static_cast<char*>(f.Alloc(64));
    EXPECT_NE(next, older);
    EXPECT_GE(next, recent + 200) << "an older block's space stays taken";
  }
  {
    Calls f;
    void* older = f.Alloc(64);
    void* recent = f.Alloc(200);
    f.Free(older);
    f.Free(recent);
    EXPECT_EQ(f.Alloc(200), recent);  // the same space again
    f.Free(nullptr);
  }
}

TEST(FreeTypeMemory, ResizedBlocksKeepTheirBytes) {
  Calls f;
  char* older = static_cast<char*>(f.Alloc(40));
  std::memcpy(older, "forty bytes of a glyph loader's outline", 40);
  char* recent = static_cast<char*>(f.Alloc(8));
  std::memcpy(recent, "1234567", 8);

  // The most recent block grows where it is.
  char* grown = static_cast<char*>(f.Realloc(recent, 8, 5000));
  EXPECT_EQ(grown, recent);
  EXPECT_STREQ(grown, "1234567");

  // An older one moves, with its bytes, and stays aligned.
  char* moved = static_cast<char*>(f.Realloc(older, 40, 80));
  EXPECT_NE(moved, older);
  EXPECT_TRUE(Aligned(moved));
  EXPECT_STREQ(moved, "forty bytes of a glyph loader's outline");

  // Shrinking keeps the bytes that still fit.
  char* shrunk = static_cast<char*>(f.Realloc(moved, 80, 6));
  EXPECT_EQ(std::memcmp(shrunk, "forty ", 6), 0);
}

TEST(FreeTypeMemory, WhatTheRegionCannotHoldComesFromTheHeap) {
  Calls f;
  const long tooLarge = static_cast<long>(FreeTypeMemory::kReserve) + 1;
  char* big = static_cast<char*>(f.Alloc(tooLarge));
  ASSERT_NE(big, nullptr);
  EXPECT_FALSE(f.region.Holds(big));
  big[tooLarge - 1] = 'x';
  // Resized and freed on the heap it came from: the sanitizers check the pairing.
  big = static_cast<char*>(f.Realloc(big, tooLarge, 64));
  ASSERT_NE(big, nullptr);
  EXPECT_FALSE(f.region.Holds(big));
  f.Free(big);

  // A region block that outgrows the region moves to the heap with its bytes.
  char* small = static_cast<char*>(f.Alloc(16));
  std::memcpy(small, "from the region", 16);
  char* moved = static_cast<char*>(f.Realloc(small, 16, tooLarge));
  ASSERT_NE(moved, nullptr);
  EXPECT_FALSE(f.region.Holds(moved));
  EXPECT_STREQ(moved, "from the region");
  f.Free(moved);
}

}  // namespace
