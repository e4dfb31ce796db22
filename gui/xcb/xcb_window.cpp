// What every top-level window of the program tells the window manager.
#include <limits.h>
#include <unistd.h>
#include <xcb/xcb_icccm.h>

#include "gui/xcb/xcb_impl.h"

namespace xcbgui {

namespace {

bool IsAscii(const std::string& text) {
  for (const char ch : text)
    if (static_cast<unsigned char>(ch) >= 0x80) return false;
  return true;
}

// The ICCCM names are Latin-1 STRINGs; a text that is not plain ASCII goes as
// UTF-8, as most programs now write it.
void SetIcccmText(xcb_window_t window, xcb_atom_t property, const std::string& text) {
  Connection& x = X();
  xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, property,
                      IsAscii(text) ? xcb_atom_t{XCB_ATOM_STRING} : x.ewmh.UTF8_STRING, 8,
                      static_cast<uint32_t>(text.size()), text.data());
}

}  // namespace

xcb_window_t CreateTopLevel(const TBounds& b, const std::string& caption) {
  Connection& x = X();
  const xcb_window_t window = xcb_generate_id(x.c);
  const uint32_t background =
      uint32_t{kFormColour.r} << 16 | uint32_t{kFormColour.g} << 8 | kFormColour.b;
  const uint32_t values[] = {
      background, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                      XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                      XCB_EVENT_MASK_BUTTON_MOTION | XCB_EVENT_MASK_FOCUS_CHANGE |
                      XCB_EVENT_MASK_STRUCTURE_NOTIFY};
  xcb_create_window(x.c, XCB_COPY_FROM_PARENT, window, x.screen->root, static_cast<int16_t>(b.left),
                    static_cast<int16_t>(b.top), static_cast<uint16_t>(b.width),
                    static_cast<uint16_t>(b.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    x.screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);

  SetIcccmText(window, XCB_ATOM_WM_NAME, caption);
  xcb_ewmh_set_wm_name(&x.ewmh, window, static_cast<uint32_t>(caption.size()), caption.data());
  // Instance and class, as the desktop entry's StartupWMClass names them.
  static const char kClass[] = "varevir\0Varevir";
  xcb_icccm_set_wm_class(x.c, window, sizeof kClass, kClass);

  // The place and the one size: the window manager honours a position the
  // user (here: the layout) chose, and offers no resizing when the smallest
  // and largest sizes agree.
  xcb_size_hints_t size{};
  xcb_icccm_size_hints_set_position(&size, 1, b.left, b.top);
  xcb_icccm_size_hints_set_size(&size, 0, b.width, b.height);
  xcb_icccm_size_hints_set_min_size(&size, b.width, b.height);
  xcb_icccm_size_hints_set_max_size(&size, b.width, b.height);
  // The position is the client area's, not the frame's.
  xcb_icccm_size_hints_set_win_gravity(&size, XCB_GRAVITY_STATIC);
  xcb_icccm_set_wm_normal_hints(x.c, window, &size);

  xcb_icccm_wm_hints_t hints{};
  xcb_icccm_wm_hints_set_input(&hints, 1);
  xcb_icccm_wm_hints_set_normal(&hints);
  xcb_icccm_set_wm_hints(x.c, window, &hints);
  xcb_atom_t protocols[] = {x.wmDeleteWindow};
  xcb_icccm_set_wm_protocols(x.c, window, x.wmProtocols, 1, protocols);

  // Whose window it is, so that a window manager can end a program that hangs.
  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0)
    xcb_icccm_set_wm_client_machine(x.c, window, XCB_ATOM_STRING, 8,
                                    static_cast<uint32_t>(std::string_view(host).size()), host);
  xcb_ewmh_set_wm_pid(&x.ewmh, window, static_cast<uint32_t>(getpid()));
  return window;
}

void SetIconName(xcb_window_t window, const std::string& name) {
  Connection& x = X();
  SetIcccmText(window, XCB_ATOM_WM_ICON_NAME, name);
  xcb_ewmh_set_wm_icon_name(&x.ewmh, window, static_cast<uint32_t>(name.size()), name.data());
}

bool IsCloseRequest(const xcb_client_message_event_t& event) {
  const Connection& x = X();
  return event.type == x.wmProtocols && event.format == 32 &&
         event.data.data32[0] == x.wmDeleteWindow;
}

xcb_keysym_t KeySymOf(const xcb_key_press_event_t& event) {
  return xcb_key_symbols_get_keysym(X().keySymbols, event.detail, 0);
}

}  // namespace xcbgui
