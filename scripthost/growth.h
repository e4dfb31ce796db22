#pragma once
#include <cstdint>
#include <functional>

namespace scripthost {

inline constexpr int64_t kMiB = int64_t{1} << 20;

// Ten hosts start together and each reads the same MemAvailable before it
// takes a chunk, so together they can pass the floor by up to ten chunks.
// 16 MiB chunks keep that under the smallest floor.
inline constexpr int64_t kChunkBytes = 16 * kMiB;
inline constexpr int64_t kSmallestFloorBytes = 256 * kMiB;

// The machine's figures, in bytes, as /proc/meminfo gives them.
struct MemorySample {
  int64_t memTotal = 0;
  int64_t memAvailable = 0;
};

// Reads the figures afresh on each call. The host reads /proc/meminfo; tests
// feed figures of their own. May throw std::exception when it cannot read.
using MemoryGauge = std::function<MemorySample()>;

// What must stay available for everyone else: 5 % of the RAM, and never less
// than 256 MiB.
int64_t FloorBytes(int64_t memTotal);

// How many bytes to take next on the way from `taken` to `target`, or 0 to
// stop: when the target is reached, or when taking the next chunk would leave
// less than the floor available.
int64_t NextChunkBytes(const MemorySample& sample, int64_t taken, int64_t target,
                       int64_t chunkBytes = kChunkBytes);

}  // namespace scripthost
