#pragma once
// The top-level windows that name a window as their owner (WM_TRANSIENT_FOR),
// as the X server's window tree has them: a main window's error boxes. Free
// of gtest, so that programs that are not tests can use it too.

#include <xcb/xcb.h>

#include <vector>

namespace test_support {

// The children of `root` whose WM_TRANSIENT_FOR is `owner`, bottom first.
std::vector<xcb_window_t> OwnedWindows(xcb_connection_t* c, xcb_window_t root, xcb_window_t owner);

}  // namespace test_support
