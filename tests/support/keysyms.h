#pragma once
// Keys the tests press that the windows do not answer to, as X names them
// (keysymdef.h); the ones the windows answer to: gui/xcb/xcb_keysyms.h.
#include <xcb/xcb.h>

namespace test_support::keysym {

inline constexpr xcb_keysym_t kTab = 0xff09;
inline constexpr xcb_keysym_t kF4 = 0xffc1;
inline constexpr xcb_keysym_t kAltLeft = 0xffe9;

}  // namespace test_support::keysym
