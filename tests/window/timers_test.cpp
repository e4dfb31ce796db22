// Timers ended and made by a tick while the loop walks them, also from a loop
// that a tick runs (an error box's): one ended is not reached again, one made
// waits for its time, and none runs twice for one time it was due.
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "gui/xcb/xcb_event_loop.h"
#include "tests/support/window_fixture.h"

namespace {

using std::chrono::milliseconds;
using window_test::RunEventLoop;
using xcbgui::RepeatingTimer;

TEST(Timers, OneEndedByAnotherTickIsNotReached) {
  for (const bool endedFirst : {false, true}) {
    SCOPED_TRACE(endedFirst ? "the ended timer was made first" : "the ended timer was made last");
    int endedRan = 0, ending = 0;
    // Ended in place: a loop that reached it all the same would find its
    // time still due and its tick still there.
    std::optional<RepeatingTimer> ended;
    const auto end = [&] {
      ++ending;
      ended.reset();
    };
    std::unique_ptr<RepeatingTimer> ender;
    if (!endedFirst) ender = std::make_unique<RepeatingTimer>(milliseconds(1), end);
    ended.emplace(milliseconds(1), [&] { ++endedRan; });
    if (endedFirst) ender = std::make_unique<RepeatingTimer>(milliseconds(1), end);
    RunEventLoop(30);
    EXPECT_GT(ending, 0);
    // Made first, it may have run before the other ended it, once.
    EXPECT_LE(endedRan, endedFirst ? 1 : 0);
  }
}

TEST(Timers, NoneRunsTwiceForOneTimeWhenATickRunsALoopOfItsOwn) {
  using Dues = std::vector<std::chrono::steady_clock::time_point>;
  Dues openerDues, countedDues;
  std::optional<RepeatingTimer> opener, counted;
  bool nested = false;
  opener.emplace(milliseconds(5), [&] {
    openerDues.push_back(opener->due);
    if (nested) return;
    nested = true;
    RunEventLoop(40);
  });
  counted.emplace(milliseconds(5), [&] { countedDues.push_back(counted->due); });
  RunEventLoop(80);
  EXPECT_TRUE(nested);
  for (const Dues* dues : {&openerDues, &countedDues}) {
    ASSERT_GE(dues->size(), 2u);
    EXPECT_EQ(std::adjacent_find(dues->begin(), dues->end()), dues->end())
        << "a tick ran again for the time it had run for, the "
        << (dues == &openerDues ? "one that ran the loop" : "other one");
  }
}

TEST(Timers, OneMadeByATickWaitsForItsTime) {
  std::unique_ptr<RepeatingTimer> made;
  int madeRan = 0;
  const RepeatingTimer maker(milliseconds(1), [&] {
    if (!made) made = std::make_unique<RepeatingTimer>(std::chrono::hours(1), [&] { ++madeRan; });
  });
  RunEventLoop(30);
  EXPECT_TRUE(made);
  EXPECT_EQ(madeRan, 0);
}

}  // namespace
