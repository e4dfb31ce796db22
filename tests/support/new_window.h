#pragma once
// Looks at the main window as it is when new, for the window fixtures of both
// platforms.

#include <functional>

namespace test_support {

// Runs `look` once the main window is up and painted, before any test and
// before any tick: what the window shows as its layout made it can then be
// checked by a test that runs in any order. Returns true, so that a test file
// can call it from a static initializer.
bool LookAtTheNewWindow(std::function<void()> look);

// For the window fixture, once the window is up: runs every look.
void LookNowAtTheNewWindow();

}  // namespace test_support
