// A fault whose text keeps changing, on every tick while its box is open:
// one box at a time, each text shown in its turn, none stacked.
#include "tests/support/window_fixture.h"

namespace {

using namespace window_test;

TEST(ErrorBox, TwoAlternatingFaultsShowOneBoxAtATimeEachInTurn) {
  int ticks = 0;
  // Ten quick ticks, each failing with the other text; each box stays open
  // for some of them.
  TTimer driver(*Form1, 40);
  driver.OnTimer = [&ticks](TObject*) {
    if (ticks == 10) return;
    failure =
        ticks++ % 2 ? "/proc/meminfo has no MemFree line" : "/proc/meminfo has no MemTotal line";
    Form1->Timer1Timer(nullptr);
  };
  const BoxWatch watch = WatchErrorBoxes(
      [&ticks] {
        while (ticks < 10 || test_support::OpenErrorBoxText()) RunEventLoop(20);
      },
      std::chrono::milliseconds(150));
  failure.clear();

  EXPECT_EQ(watch.mostOpenAtOnce, 1);
  ASSERT_GE(watch.boxes.size(), 2u);
  for (size_t i = 0; i < watch.boxes.size(); ++i) {
    EXPECT_EQ(watch.boxes[i].text,
              i % 2 ? "/proc/meminfo has no MemFree line." : "/proc/meminfo has no MemTotal line.")
        << "box " << i;
  }
  EXPECT_LE(watch.boxes.size(), 10u);
  EXPECT_TRUE(MainWindowViewable());
}

}  // namespace
