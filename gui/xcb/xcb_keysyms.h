#pragma once
// The keys the windows answer to, as X names them (keysymdef.h).
#include <xcb/xcb.h>

namespace xcbgui::keysym {

inline constexpr xcb_keysym_t kSpace = 0x0020;
inline constexpr xcb_keysym_t kReturn = 0xff0d;
inline constexpr xcb_keysym_t kEscape = 0xff1b;
inline constexpr xcb_keysym_t kKeypadEnter = 0xff8d;

}  // namespace xcbgui::keysym
