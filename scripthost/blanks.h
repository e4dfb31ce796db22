#pragma once
#include <cstddef>
#include <cstdint>

#include "scripthost/growth.h"

namespace scripthost {

// Writes `count` blanks as VBScript's strings hold them: UTF-16, two bytes each.
void FillBlanks(char16_t* out, size_t count);

// A string of blanks held as VBScript holds it, two bytes a character in one
// block. The whole block's address space is reserved up front, but memory is
// taken a chunk at a time, so that the host can stop part way.
class BlankString {
 public:
  // Reserves room for `characters` blanks and takes no memory yet.
  // Throws std::bad_alloc when there is no room.
  explicit BlankString(int32_t characters);
  ~BlankString();
  BlankString(const BlankString&) = delete;
  BlankString& operator=(const BlankString&) = delete;

  int64_t TargetBytes() const { return targetBytes_; }
  int64_t TakenBytes() const { return takenBytes_; }
  // The blanks written so far: TakenBytes() / 2 of them.
  const char16_t* Data() const { return reinterpret_cast<const char16_t*>(base_); }

  // Takes the next `bytes` (even, at most what is left) and writes a blank
  // into every character, so that every page is really taken. Returns false,
  // having taken nothing more, when the system refuses the memory.
  bool Extend(int64_t bytes);

 private:
  char* base_ = nullptr;
  int64_t targetBytes_ = 0;
  int64_t takenBytes_ = 0;
};

enum class GrowthEnd { kComplete, kStoppedAtFloor, kRefused };

// Grows `blanks` to its full length a chunk at a time, reading `gauge` before
// each chunk and stopping early where NextChunkBytes says so. Whatever the
// gauge throws passes through.
GrowthEnd GrowBlanks(BlankString& blanks, const MemoryGauge& gauge,
                     int64_t chunkBytes = kChunkBytes);

}  // namespace scripthost
