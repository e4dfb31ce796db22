#pragma once
// Lets the program's one event loop run for a while in a test: events, ticks
// and pending drawing, as the program's own loop delivers them.
#include <chrono>

#include "gui/xcb/xcb_event_loop.h"

namespace test_support {

inline void RunEventLoop(int milliseconds) {
  bool due = false;
  const xcbgui::RepeatingTimer stop(std::chrono::milliseconds(milliseconds),
                                    [&due] { due = true; });
  xcbgui::RunUntil([&due] { return due; });
}

}  // namespace test_support
