// How fast the script host turns its count into memory really taken. The
// meter asks each of its ten hosts for a tenth of the RAM at once, so this
// speed sets how long the machine stays pressed.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "scripthost/blanks.h"
#include "scripthost/machine.h"

namespace {

using scripthost::kMiB;

constexpr int64_t kBytes = 64 * kMiB;
constexpr int32_t kCharacters = static_cast<int32_t>(kBytes / 2);

// Writing blanks over memory that is already taken: the fill loop alone.
void BM_FillBlanksTouched(benchmark::State& state) {
  std::vector<char16_t> text(kCharacters);
  for (auto _ : state) {
    scripthost::FillBlanks(text.data(), text.size());
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_FillBlanksTouched)->Unit(benchmark::kMillisecond);

// What the host does: reserve, then take 16 MiB chunks of fresh pages, reading
// /proc/meminfo before each, and give everything back at the end. The count
// is fixed and small; the machine's figures only guard it, as in the host.
void BM_GrowBlanksFresh(benchmark::State& state) {
  for (auto _ : state) {
    scripthost::BlankString blanks(kCharacters);
    const auto end = scripthost::GrowBlanks(blanks, scripthost::ReadMachineMemory);
    if (end != scripthost::GrowthEnd::kComplete) state.SkipWithError("memory ran short");
    benchmark::DoNotOptimize(blanks.Data());
  }
  state.SetBytesProcessed(state.iterations() * kBytes);
}
BENCHMARK(BM_GrowBlanksFresh)->Unit(benchmark::kMillisecond);

// The guard's price: one reading of /proc/meminfo, paid once per chunk.
void BM_ReadMachineMemory(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(scripthost::ReadMachineMemory());
}
BENCHMARK(BM_ReadMachineMemory)->Unit(benchmark::kMicrosecond);

}  // namespace
