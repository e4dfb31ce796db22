// A fault whose text keeps changing, on every tick while its box is open:
// one box at a time, each text shown in its turn, none stacked. Escape
// answers a box as its OK does.
#include "gui/xcb/xcb_keysyms.h"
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

// Escape reaches the box through its gate and answers it; Enter answers it
// after 30 s if Escape did not.
TEST(ErrorBox, EscapeAnswersTheBox) {
  using Clock = std::chrono::steady_clock;
  constexpr auto kDeadline = std::chrono::seconds(30);
  failure = "/proc/meminfo has no MemTotal line";
  Clock::time_point escaped{};
  bool forced = false;
  TTimer presser(*Form1, 20);
  presser.OnTimer = [&](TObject*) {
    const auto boxes = OpenBoxes();
    if (boxes.empty()) return;
    failure.clear();  // one box only
    if (escaped == Clock::time_point{}) {
      escaped = Clock::now();
      PressKey(boxes.back(), xcbgui::keysym::kEscape);
    } else if (!forced && Clock::now() - escaped > kDeadline) {
      forced = true;
      PressKey(boxes.back(), xcbgui::keysym::kReturn);
    }
  };
  // As the timer's tick runs it: its fault opens the box.
  DispatchEvent([] { Form1->Timer1Timer(nullptr); });
  const auto until = Clock::now() + 2 * kDeadline;
  while ((escaped == Clock::time_point{} || test_support::OpenErrorBoxText()) &&
         Clock::now() < until)
    RunEventLoop(20);
  failure.clear();
  EXPECT_NE(escaped, Clock::time_point{}) << "no box opened";
  EXPECT_FALSE(forced) << "Escape did not answer the box within 30 s";
  EXPECT_FALSE(test_support::OpenErrorBoxText());
}

}  // namespace
