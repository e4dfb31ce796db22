#pragma once
// Top-level windows as the window manager sees them (xcb_window.cpp).

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "gui/forms.h"

namespace xcbgui {

// A fixed-size top-level window at the place the program gives, captioned,
// classed as the program's, taking the keyboard and asking the window manager
// for WM_DELETE_WINDOW instead of being killed. Not yet mapped.
// `made` is the creation request, for Created().
xcb_window_t CreateTopLevel(const TBounds& bounds, const std::string& caption,
                            xcb_void_cookie_t& made);
// The Motif hints of a window that can be moved, closed and, with the box,
// minimised, but neither resized nor maximised.
void SetFixedFrame(xcb_window_t window, bool minimizeBox);
// Replaces a property of `window`: `count` items of `format` bits.
void SetProperty(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format,
                 size_t count, const void* data);
// WM_ICON_NAME and _NET_WM_ICON_NAME.
void SetIconName(xcb_window_t window, const std::string& name);
// Whether `event` is the window manager's request to close the window.
bool IsCloseRequest(const xcb_client_message_event_t& event);

// The keysym of a key event, as the keyboard map has it without modifiers.
xcb_keysym_t KeySymOf(const xcb_key_press_event_t& event);

}  // namespace xcbgui
