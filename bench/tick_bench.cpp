// One tick's data work, from /proc/meminfo to the finished texts and bar
// settings, beside the bare read of the file: the kernel's work in making the
// file is a floor no reader can go below, and the tick should stay within
// twice of it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "meter/readout.h"
#include "platform/linux/meminfo.h"

namespace {

// The floor: open, one read, close.
void BM_MeminfoReadOnly(benchmark::State& state) {
  char buffer[8192];
  for (auto _ : state) {
    const int fd = open(platform::kMeminfoPath, O_RDONLY | O_CLOEXEC);
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MeminfoReadOnly);

// What a tick does before it touches a control.
void BM_TickDataWork(benchmark::State& state) {
  for (auto _ : state) {
    const meter::Readout r =
        meter::ComputeReadout(platform::FiguresFromMeminfo(platform::ReadMeminfo()));
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_TickDataWork);

// The two user-space parts on their own, to see where time goes.
std::string MeminfoText() {
  std::ifstream in(platform::kMeminfoPath);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_ParseMeminfo(benchmark::State& state) {
  const std::string text = MeminfoText();
  for (auto _ : state) benchmark::DoNotOptimize(platform::ParseMeminfo(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseMeminfo);

void BM_ComputeReadout(benchmark::State& state) {
  const meter::MemoryFigures figures =
      platform::FiguresFromMeminfo(platform::ParseMeminfo(MeminfoText()));
  for (auto _ : state) benchmark::DoNotOptimize(meter::ComputeReadout(figures));
}
BENCHMARK(BM_ComputeReadout);

}  // namespace
