#pragma once
// The program's one connection to the X server, and what it reads from the
// server once: the window manager conventions' atoms, the picture formats and
// what the screen's resources say of text. Keys are looked up when they come.

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <vector>

#include "gui/xcb/xcb_resources.h"

namespace xcbgui {

struct Connection {
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;
  // The window manager conventions' atoms (ICCCM, EWMH, Motif).
  xcb_atom_t wmProtocols = 0, wmDeleteWindow = 0, motifWmHints = 0, utf8String = 0, netWmName = 0,
             netWmIconName = 0, netWmIcon = 0, netWmPid = 0, netWmWindowType = 0,
             netWmWindowTypeDialog = 0, netWmState = 0, netWmStateModal = 0;
  xcb_render_pictformat_t windowFormat = 0;  // the root visual's picture format
  xcb_render_pictformat_t a8Format = 0;      // grey glyphs
  xcb_render_pictformat_t argb32Format = 0;  // glyphs with a coverage per colour
  // From the screen's RESOURCE_MANAGER text, read once; the text itself is
  // not kept.
  int dpi = 0;
  TextRendering rendering;
};

// The program's connection, opened on first use. Without an X server the
// program cannot do anything: it says so in one line and ends.
Connection& X();

// Sends what has been queued.
void Flush();

// The keysym in a column of a key's row of the keyboard map, 0 if none. The
// row is asked of the server when a key comes, not kept for the whole map
// (7 kB for a key now and then); the last row asked is remembered until the
// server says the map changed.
xcb_keysym_t KeySymAt(xcb_keycode_t key, int column);
void ForgetKeyboardMap();

// Called where the loop finds the connection broken: one line, and the
// program ends with status 1.
[[noreturn]] void Lost();

// The screen's text resolution, from its resource database (Xft.dpi); how
// to rasterise text is read from the same text.
int ScreenDpi();

}  // namespace xcbgui
