// The one connection to the X server, with what every window needs from it:
// the screen, the atoms of the window manager conventions, the RENDER picture
// formats, the keyboard map and the resource database text.
#include <xcb/xcb_renderutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "gui/xcb/xcb_impl.h"

namespace xcbgui {

namespace {

template <class T>
struct FreeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter<T>>;

xcb_atom_t Intern(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
  Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_intern_atom_cookie_t Ask(xcb_connection_t* c, const char* name) {
  return xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
}

[[noreturn]] void CannotStart(const char* why) {
  std::fprintf(stderr, "varevir: %s\n", why);
  std::exit(1);
}

std::string RootResources(xcb_connection_t* c, xcb_window_t root) {
  const auto cookie =
      xcb_get_property(c, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20);
  Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
  if (!reply || reply->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                     static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}

Connection Open() {
  Connection x;
  int screenNumber = 0;
  x.c = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(x.c)) CannotStart("cannot open the X display (is DISPLAY set?)");
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x.c));
  for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
  x.screen = it.data;

  // Every question goes out before the first answer is awaited.
  const auto protocols = Ask(x.c, "WM_PROTOCOLS");
  const auto deleteWindow = Ask(x.c, "WM_DELETE_WINDOW");
  const auto motif = Ask(x.c, "_MOTIF_WM_HINTS");
  xcb_intern_atom_cookie_t* ewmh = xcb_ewmh_init_atoms(x.c, &x.ewmh);
  const auto formats = xcb_render_query_pict_formats(x.c);
  x.wmProtocols = Intern(x.c, protocols);
  x.wmDeleteWindow = Intern(x.c, deleteWindow);
  x.motifWmHints = Intern(x.c, motif);
  if (!xcb_ewmh_init_atoms_replies(&x.ewmh, ewmh, nullptr))
    CannotStart("the X server did not answer the window manager atoms");

  Reply<xcb_render_query_pict_formats_reply_t> reply(
      xcb_render_query_pict_formats_reply(x.c, formats, nullptr));
  if (!reply) CannotStart("the X server has no RENDER extension");
  const xcb_render_pictvisual_t* visual =
      xcb_render_util_find_visual_format(reply.get(), x.screen->root_visual);
  const xcb_render_pictforminfo_t* a8 =
      xcb_render_util_find_standard_format(reply.get(), XCB_PICT_STANDARD_A_8);
  const xcb_render_pictforminfo_t* argb =
      xcb_render_util_find_standard_format(reply.get(), XCB_PICT_STANDARD_ARGB_32);
  if (!visual || !a8 || !argb) CannotStart("the X server lacks the RENDER picture formats");
  x.windowFormat = visual->format;
  x.a8Format = a8->id;
  x.argb32Format = argb->id;

  x.keySymbols = xcb_key_symbols_alloc(x.c);
  x.resources = RootResources(x.c, x.screen->root);
  return x;
}

}  // namespace

Connection& X() {
  static Connection connection = Open();
  return connection;
}

// A broken connection is not acted on here: a release that repaints its
// button goes on to its wait and deletes its script; the loop ends the
// program when it next turns.
void Flush() { xcb_flush(X().c); }

void Lost() {
  std::fprintf(stderr, "varevir: lost the connection to the X server\n");
  std::exit(1);
}

}  // namespace xcbgui
