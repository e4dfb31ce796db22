#pragma once
// The main window under Wine, fed figures of the test's choosing, with the
// helpers that look at it from outside: through the window system, as the
// user and the taskbar see it.

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "meter/figures.h"
#include "tests/support/new_window.h"
#include "tests/support/win32/scratch.h"
#include "tests/support/win32/window_text.h"
#include "ui/Unit1.h"

namespace win32_test {

// The figures the next tick reads, or the error it raises; and how many
// times a tick has asked.
extern meter::MemoryFigures figures;
extern std::string failure;
extern int queries;
meter::MemoryFigures FakeMemoryStatus();

// Tests of the window as new register their look here (new_window.h).
using test_support::LookAtTheNewWindow;

// Delivers the thread's messages (ticks, paints, clicks) as the program's
// loop does, until `done` holds or `milliseconds` pass; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, int milliseconds);
void Pump(int milliseconds);
// Delivers messages until the timer's next tick has asked for figures.
bool PumpUntilTick();

// Presses the keys in order and lets them go in reverse order, through the
// system's input queue, as the user types them.
void PressKeys(std::initializer_list<WORD> keys);

HWND FormWindow();
HWND ApplicationWindow();
HWND ButtonWindow();
// The form's child windows, in creation (and tab) order.
std::vector<HWND> ChildWindows();

// A message box that was open while a step ran.
struct SeenBox {
  std::wstring caption, text;
  bool errorIcon = false;
};

// Runs `step` on this (the UI) thread while a watcher notes every message
// box that opens, keeps it open for `holdMilliseconds`, and presses OK.
// `mostAtOnce` receives the largest number of boxes open together.
std::vector<SeenBox> WithMessageBoxesClosed(const std::function<void()>& step,
                                            int holdMilliseconds = 0, int* mostAtOnce = nullptr);

}  // namespace win32_test
