#pragma once
// The main thread's stack given back below the caller (xcb_stack.cpp).

namespace xcbgui {

// Gives back the pages of the main thread's stack below the caller's frame:
// they hold nothing live, and come back zeroed if a deeper call ever needs
// them. For after work that runs deep once (opening the display, FreeType's
// rasteriser and hinter) and before a loop that runs in a few kB.
void ReleaseStackBelowHere();

}  // namespace xcbgui
