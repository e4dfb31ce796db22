// Alt+F4 on the main window under Wine: it closes the program's one window, so
// it runs in a program of its own.
#include "tests/support/win32/children.h"
#include "tests/support/win32/window_fixture.h"

namespace {

using namespace win32_test;

TEST(Win32Close, AltF4ClosesTheWindow) {
  ASSERT_TRUE(Children().Ready()) << "the test cannot watch the processes it starts";
  figures = {400000, 200000, 400000, 200000};  // never a release with the machine's figures
  ASSERT_TRUE(PumpUntilTick());
  Children().Forget();
  HWND form = FormWindow();
  SetForegroundWindow(form);
  SetFocus(ButtonWindow());
  Pump(100);
  ASSERT_EQ(GetForegroundWindow(), form) << "the keys would go to another window";

  PressKeys({VK_MENU, VK_F4});
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(form); }, 5000));
  Children().Collect(0);
  EXPECT_EQ(Children().Started(), 0u) << "closing starts nothing";
}

}  // namespace
