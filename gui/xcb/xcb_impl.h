#pragma once
// What the XCB front end keeps behind the shared class-library header: one
// connection to the X server, the text settings of its resource database, the
// font, the surfaces the windows are drawn on and the event loop.

#include <poll.h>
#include <xcb/render.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/error_box.h"
#include "gui/forms.h"
#include "gui/xft_resources.h"

// The form's system side, for this front end's own code and its tests.
TForm::Impl& FormImpl(const TForm& form);

namespace xcbgui {

// ---- The connection (xcb_connection.cpp) ------------------------------------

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

// ---- What the server refused (xcb_errors.cpp) ----------------------------------

// Whether a request sent _checked was carried out; if not, one line on
// standard error says that `what` ("the window") could not be made.
bool Created(xcb_void_cookie_t request, const char* what);
// Tells an error event on standard error, once for each request and error.
void ReportError(const xcb_generic_error_t& error);

// The screen's text resolution, from its resource database (Xft.dpi); how
// to rasterise text is read from the same text.
int ScreenDpi();
using gui::TextRendering;
using gui::TextRenderingFromResources;

// ---- Text (xcb_text.cpp) ------------------------------------------------------

// The font file the layout's "Arial Narrow" stands for: Liberation Sans Narrow,
// whose metrics are Arial Narrow's.
inline constexpr const char* kFontFile =
    "/usr/share/fonts/truetype/liberation/LiberationSansNarrow-Regular.ttf";
inline constexpr const char* kFontPackage = "fonts-liberation";

// The font at one pixel size: its glyphs go to the X server the first time a
// text needs them and are drawn from there by number.
class Font {
 public:
  static Font& AtPixels(int pixels);  // shared, made on first use
  int Width(std::string_view utf8);
  int Ascent() const { return ascent_; }
  int Height() const { return ascent_ + descent_; }
  // Draws with its baseline's left end at (x, baseline) in the colour of `fill`.
  void Draw(xcb_render_picture_t target, xcb_render_picture_t fill, int x, int baseline,
            std::string_view utf8);

  struct Face;

 private:
  explicit Font(int pixels);
  struct Glyph {
    bool uploaded = false;
    int advance = 0;
  };
  Glyph& Load(uint32_t codePoint);

  int pixels_;
  int ascent_ = 0, descent_ = 0;
  uint32_t glyphSet_ = 0;
  std::vector<std::pair<uint32_t, Glyph>> glyphs_;  // by code point, few
};

// ---- Drawing (xcb_canvas.cpp) -------------------------------------------------

struct Rgb {
  uint8_t r, g, b;
};

// A window's picture kept in a pixmap of the same size: parts are drawn there
// and copied to the window, so an exposed window is put back by a copy and
// nothing flickers while a text changes.
class Canvas {
 public:
  Canvas(xcb_window_t window, int width, int height);
  ~Canvas();
  // Whether the X server made the pixmap, its picture and its drawing context
  // (a round trip; each failure named on standard error).
  bool Created() const;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Everything drawn until the next Clip() stays inside `area`.
  void Clip(const TBounds& area);
  void Fill(Rgb colour, const std::vector<TBounds>& rects);
  void Fill(Rgb colour, const TBounds& rect) { Fill(colour, std::vector<TBounds>{rect}); }
  // A one-pixel rectangle outline, its corners inside `rect`.
  void Frame(Rgb topLeft, Rgb bottomRight, const TBounds& rect);
  // A dotted outline, as a focused button shows.
  void DottedFrame(Rgb colour, const TBounds& rect);
  void Text(Font& font, Rgb colour, int x, int baseline, std::string_view utf8);
  // Straight-alpha RGBA pixels laid over the form colour at (x, y).
  void Image(int x, int y, int width, int height, const std::vector<uint8_t>& rgba);
  // Puts `area` of the picture on the screen.
  void Show(const TBounds& area);

 private:
  xcb_render_picture_t SolidFill(Rgb colour);

  xcb_window_t window_;
  int width_, height_;
  uint32_t pixmap_, picture_, gc_;
  xcb_void_cookie_t made_[3];
  std::vector<std::pair<uint32_t, xcb_render_picture_t>> fills_;  // by colour
};

TBounds Intersect(const TBounds& a, const TBounds& b);
TBounds Unite(const TBounds& a, const TBounds& b);
inline bool IsEmpty(const TBounds& r) { return r.width <= 0 || r.height <= 0; }
inline bool Contains(const TBounds& r, int x, int y) {
  return x >= r.left && y >= r.top && x < r.left + r.width && y < r.top + r.height;
}

// ---- Top-level windows (xcb_window.cpp) ---------------------------------------

inline constexpr Rgb kFormColour{192, 192, 192};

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

// ---- The event loop (xcb_event_loop.cpp) -------------------------------------

// A window that takes its own events.
class EventTarget {
 public:
  virtual ~EventTarget() = default;
  virtual void HandleEvent(const xcb_generic_event_t& event) = 0;
  // Draws what was marked for drawing; the loop calls it before it waits.
  virtual void PaintPending() {}
};
void Listen(xcb_window_t window, EventTarget* target);
void StopListening(xcb_window_t window);

// Calls `tick` every `interval`, counted from when each tick was due, so ticks
// do not drift and a failing handler does not stop them.
class RepeatingTimer {
 public:
  RepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick);
  ~RepeatingTimer();
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

  std::chrono::milliseconds interval;
  std::chrono::steady_clock::time_point due;
  std::function<void()> tick;
};

// Another source of events the loop waits on beside the display. Before each
// wait it adds its descriptors and may shorten the wait (milliseconds, never
// below 0, -1 for no limit); after the wait it gets those descriptors back
// with what poll() found. Ticks keep their times: a source only ever
// shortens a wait.
class PollSource {
 public:
  virtual ~PollSource() = default;
  virtual void Prepare(std::vector<pollfd>& fds, int& timeoutMs) = 0;
  virtual void Dispatch(const pollfd* fds, size_t count) = 0;
};
void AddPollSource(PollSource* source);
void RemovePollSource(PollSource* source);

// Runs `task` at the start of the loop's next turn, outside whatever the
// loop is dispatching now.
void Post(std::function<void()> task);

// Delivers events and ticks until `done` says so.
void RunUntil(const std::function<bool()>& done);

// ---- Accessibility (xcb_accessibility.cpp) -------------------------------------

class Control;
class ControlWindow;

// The windows and their controls are told to assistive technology through a
// bridge the program loads only when assistive technology is on: Start looks
// at the environment and the session bus, now and, while it waits, later.
// Until the bridge is loaded, every notice below returns at once. A window
// calls Opened once it is whole and Closed while it still is.
namespace accessibility {
void Start();
void WindowOpened(ControlWindow& window);
void WindowClosed(ControlWindow& window);
void WindowChanged(ControlWindow& window);  // the keyboard came or went, mapped or not
void ControlChanged(const Control& control);
void ControlGone(const Control& control);
}  // namespace accessibility

// ---- The error box (xcb_error_box.cpp) ----------------------------------------

// The text of the box on screen, or null: for tests that read the box as a
// user would.
using gui::OpenErrorBoxText;

}  // namespace xcbgui
