#pragma once
// The program's one connection to the X server, and what it reads from the
// server once: the window manager conventions' atoms, the picture formats,
// the keyboard map and the screen's resources.

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <string>
#include <vector>

#include "gui/xft_resources.h"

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
  // The keyboard map: keysymsPerKeycode keysyms for each keycode from minKeycode.
  xcb_keycode_t minKeycode = 0;
  int keysymsPerKeycode = 0;
  std::vector<xcb_keysym_t> keymap;
  std::string resources;  // the screen's RESOURCE_MANAGER text, read once
};

// The program's connection, opened on first use. Without an X server the
// program cannot do anything: it says so in one line and ends.
Connection& X();

// Sends what has been queued.
void Flush();

// Reads the keyboard map again (at start and when the server says it changed).
void ReadKeyboardMap();

// Called where the loop finds the connection broken: one line, and the
// program ends with status 1.
[[noreturn]] void Lost();

// The screen's text resolution, from its resource database (Xft.dpi); how
// to rasterise text is read from the same text.
int ScreenDpi();
using gui::TextRendering;
using gui::TextRenderingFromResources;

}  // namespace xcbgui
