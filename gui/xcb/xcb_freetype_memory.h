#pragma once
// FreeType's memory while it is loaded, in a mapping of its own
// (xcb_freetype_memory.cpp).
#include <ft2build.h>
#include FT_SYSTEM_H

#include <cstddef>

namespace xcbgui {

// A region that every block FreeType asks for comes from, given back whole
// when FreeType is let go. FreeType makes hundreds of small blocks while it
// rasterises and frees them all at the end: from the heap, they would leave
// holes between the program's own lasting allocations, and the pages under
// those holes would stay resident for as long as the meter runs.
//
// A block is carved from the region's free end; freeing or growing the most
// recent block reuses its space, any other block waits for the whole region
// to go. When the region is full (or could not be reserved), blocks come from
// the heap.
class FreeTypeMemory {
 public:
  FreeTypeMemory();
  ~FreeTypeMemory();
  FreeTypeMemory(const FreeTypeMemory&) = delete;
  FreeTypeMemory& operator=(const FreeTypeMemory&) = delete;

  // What FT_New_Library takes; valid as long as this object.
  FT_Memory Memory() { return &memory_; }

  bool Holds(const void* block) const;

  static constexpr size_t kReserve = size_t{16} << 20;

 private:
  void* Allocate(size_t size);
  void Free(void* block);
  void* Reallocate(size_t oldSize, size_t newSize, void* block);

  FT_MemoryRec_ memory_{};
  char* base_ = nullptr;
  char* top_ = nullptr;
  char* end_ = nullptr;
  char* last_ = nullptr;  // the most recent block, the one that can shrink
};

}  // namespace xcbgui
