// A simulated day of ticks and a thousand release clicks on the real window,
// fed small figures: whatever the program holds must not grow with them.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "meter/readout.h"
#include "meter/release.h"
#include "platform/shell.h"
#include "tests/soak/process_census.h"
#include "tests/support/files.h"
#include "tests/support/window_fixture.h"
#include "ui/form_release_services.h"

namespace {

namespace fs = std::filesystem;
using namespace window_test;
using soak::Census;

constexpr int kTicksInADay = 86400;
constexpr int kClicks = 1000;

// VAREVIR_SOAK_DAYS=N runs N days and N thousand clicks, for a long run by hand
// (under valgrind or a sanitizer); the tests run one.
int Days() {
  const char* days = std::getenv("VAREVIR_SOAK_DAYS");
  return days && std::atoi(days) > 0 ? std::atoi(days) : 1;
}
// A leak of even one byte per tick (86 kB a day) or one small string per
// click would pass these; they leave room only for caches filled once, such
// as the font's table of the glyphs already sent to the X server, and the
// allocator's (a few kB seen here).
constexpr size_t kHeapSlackBytes = 64 * 1024;
constexpr int64_t kResidentSlackKb = 256;

// Figures that wander as a busy 8 GiB machine's do, different on every tick.
meter::MemoryFigures DayFigures(int tick) {
  constexpr int64_t kTotal = int64_t{8} << 30, kSwap = int64_t{2} << 30;
  const uint64_t mix = static_cast<uint64_t>(tick) * 0x9E3779B97F4A7C15u;
  const int64_t avail = static_cast<int64_t>(mix % static_cast<uint64_t>(kTotal));
  const int64_t swapFree = static_cast<int64_t>((mix >> 17) % static_cast<uint64_t>(kSwap));
  return {kTotal, avail, kTotal + kSwap, avail + swapFree};
}

// One tick as the program has it: the handler, then the event loop's turn,
// which draws the labels.
void Tick() {
  Form1->Timer1Timer(nullptr);
  RunEventLoop(0);
}

void ExpectNoGrowth(const Census& before, const Census& after) {
  std::cout << "heap in use " << before.heapInUse << " -> " << after.heapInUse
            << " bytes, resident " << before.residentKb << " -> " << after.residentKb
            << " kB, descriptors " << before.openFiles << " -> " << after.openFiles << "\n";
  EXPECT_EQ(after.openFiles, before.openFiles) << "descriptors leaked";
  // Under valgrind or a sanitizer another allocator stands in for malloc, the
  // heap reads empty and resident memory holds their bookkeeping: there their
  // own leak checkers speak for the memory.
  if (before.heapInUse == 0) return;
  EXPECT_LE(after.heapInUse, before.heapInUse + kHeapSlackBytes)
      << "heap in use went from " << before.heapInUse << " to " << after.heapInUse << " bytes";
  EXPECT_LE(after.residentKb, before.residentKb + kResidentSlackKb)
      << "resident memory went from " << before.residentKb << " to " << after.residentKb << " kB";
}

TEST(Soak, ADayOfTicksHoldsNoMoreThanItsFirstMinutes) {
  ClickFreeTenths = 0;  // no click before the day
  // The first ticks fill what is filled once: glyphs, X queues, the allocator.
  for (int t = 0; t < 1000; ++t) {
    figures = DayFigures(t);
    Tick();
  }
  const Census before = soak::TakeCensus();
  const int ticks = kTicksInADay * Days();
  for (int t = 0; t < ticks; ++t) {
    figures = DayFigures(t);
    Tick();
  }
  ExpectNoGrowth(before, soak::TakeCensus());
  const meter::Readout last = meter::ComputeReadout(DayFigures(ticks - 1));
  EXPECT_EQ(Form1->Label1->Caption(), last.physCaption);
  EXPECT_EQ(Application->Title(), last.title);
  EXPECT_TRUE(Form1->Button1->Enabled());
}

// The window's own release services, except that the three-second wait is
// skipped; launch failures are collected instead of shown.
class SoakServices final : public FormReleaseServices {
 public:
  SoakServices() : FormReleaseServices(*Form1) {}
  // One launch in ten is real: a thousand real starts show a leak per launch
  // just as well, and keep the run short. The others are counted.
  void ShellOpen(const meter::ShellRequest& request) override {
    if (launches++ % meter::kLaunchCount == 0)
      platform::ShellOpen(Form1->NativeWindow(), request,
                          [this](const std::string& message) { failures.push_back(message); });
  }
  void Sleep(int) override {}

  std::vector<std::string> failures;
  int launches = 0;
};

TEST(Soak, AThousandClicksLeaveNoFileProcessOrMemoryBehind) {
  test_support::ScratchWorkingDirectory scratch("soak");
  figures = {4194304, 2097152, 4194304, 2097152};  // a 4 MiB machine
  Tick();
  SoakServices services;
  auto click = [&services] {
    meter::RunRelease(FreeTenths, SpaceCountText, ClickFreeTenths, services);
    Tick();
  };
  for (int i = 0; i < 20; ++i) click();
  const Census before = soak::WaitForChildrenToGo(30);
  ASSERT_EQ(before.children, 0);

  services.launches = 0;
  const int clicks = kClicks * Days();
  for (int i = 0; i < clicks; ++i) click();
  EXPECT_EQ(services.launches, clicks * meter::kLaunchCount);

  const Census after = soak::WaitForChildrenToGo(30);
  EXPECT_EQ(after.zombies, 0) << "started programs were not reaped";
  EXPECT_EQ(after.children, 0);
  ExpectNoGrowth(before, after);
  EXPECT_TRUE(fs::is_empty(scratch.Path())) << "free.vbs or another file was left behind";
  EXPECT_TRUE(services.failures.empty()) << services.failures.front();
  EXPECT_EQ(Form1->Button1->Caption(), "Liberar memoria");
  EXPECT_TRUE(Form1->Button1->Enabled());
  EXPECT_EQ(ClickFreeTenths, 209715);
}

}  // namespace
