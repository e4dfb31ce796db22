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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/error_box.h"
#include "gui/forms.h"

// The form's system side, for this front end's own code and its tests.
TForm::Impl& FormImpl(const TForm& form);

class Control;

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
// program ends as it did under Xlib, with status 1.
[[noreturn]] void Lost();

// ---- Resources (xcb_resources.cpp) ------------------------------------------

// How text is rasterised: the Xft.* resources, Debian's defaults where unset.
struct TextRendering {
  enum class Subpixel { kNone, kRgb, kBgr, kVrgb, kVbgr };
  bool antialias = true;
  bool hinting = true;
  int hintStyle = 1;  // 0 none, 1 slight, 2 medium, 3 full
  Subpixel subpixel = Subpixel::kNone;
  bool operator==(const TextRendering&) const = default;
};
TextRendering TextRenderingFromResources(const std::string& resources);
int ScreenDpi();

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

// Code points of UTF-8 text; a broken sequence stands for U+FFFD.
std::u32string DecodeUtf8(std::string_view utf8);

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
xcb_window_t CreateTopLevel(const TBounds& bounds, const std::string& caption);
// WM_ICON_NAME and _NET_WM_ICON_NAME.
void SetIconName(xcb_window_t window, const std::string& name);
// Whether `event` is the window manager's request to close the window.
bool IsCloseRequest(const xcb_client_message_event_t& event);

// The keysym of a key event, as the keyboard map has it without modifiers,
// and the first key that gives a keysym.
xcb_keysym_t KeySymOf(const xcb_key_press_event_t& event);
xcb_keycode_t KeyCodeOf(xcb_keysym_t keysym);

// ---- Buttons (xcb_controls.cpp) ------------------------------------------------

struct ButtonLook {
  bool enabled = true, pressed = false, focused = false;
};
// A push button's face: raised (sunk when pressed), its caption centred.
void PaintButton(Canvas& canvas, const TBounds& b, Font& font, const std::string& caption,
                 ButtonLook look);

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
// Delivers what has come and the ticks that are due, waiting at most
// `milliseconds` for something to happen.
void WaitForEvents(int milliseconds);

// ---- The error box (xcb_error_box.cpp) ----------------------------------------

// The text of the box on screen, or null: for tests that read the box as a
// user would.
using gui::OpenErrorBoxText;

}  // namespace xcbgui

// ---- The form and its controls --------------------------------------------------

namespace xcbgui {

// What a window or a control is, in the words a user would use for it.
enum class ControlRole { kFrame, kAlert, kLabel, kProgressBar, kPushButton };

// A bar's range and position, as the bar shows them.
struct BarValue {
  int32_t min, max, position;
  bool operator==(const BarValue&) const = default;
};

// A top-level window as assistive technology sees it: the main form or the
// error box.
class DescribedWindow {
 public:
  virtual xcb_window_t Window() const = 0;
  virtual const std::string& Caption() const = 0;
  virtual ControlRole Role() const = 0;
  virtual std::vector<Control*> Controls() const = 0;
  virtual bool Focused() const = 0;  // has the keyboard
  virtual bool Mapped() const = 0;
  // A box's message.
  virtual std::string Message() const { return {}; }

 protected:
  ~DescribedWindow() = default;
};

// ---- Accessibility (xcb_accessibility.cpp) -------------------------------------

// The windows and their controls are told to assistive technology through a
// bridge the program loads only when assistive technology is on: Start looks
// at the environment and the session bus, now and, while it waits, later.
// Until the bridge is loaded, every notice below returns at once.
namespace accessibility {
void Start();
void WindowOpened(DescribedWindow& window);
void WindowClosed(DescribedWindow& window);
void WindowChanged(DescribedWindow& window);  // the keyboard came or went, mapped or not
void ControlChanged(const Control& control);
void ControlGone(const Control& control);
}  // namespace accessibility

}  // namespace xcbgui

// A control as the form draws it: in creation order, later ones over earlier.
class Control {
 public:
  virtual ~Control() = default;
  virtual TBounds Area() const = 0;
  virtual void Paint(xcbgui::Canvas& canvas) = 0;
  // Draws at once what changed since it was last drawn (a bar's new length).
  virtual void PaintChanges() {}

  // What it is, its text (a label's or a button's caption) or its value (a
  // bar's), whether it answers the user now and whether the keyboard can
  // rest on it: what assistive technology reads of it.
  virtual xcbgui::ControlRole Role() const = 0;
  virtual std::string Text() const { return {}; }
  virtual std::optional<xcbgui::BarValue> Value() const { return std::nullopt; }
  virtual bool Enabled() const { return true; }
  virtual bool TakesFocus() const { return false; }
  // The object of the class library it stands for, and, for a label, the
  // control its words name (TLabel::FocusControl).
  virtual const TObject* Owner() const { return nullptr; }
  virtual const TObject* Names() const { return nullptr; }
  // As a user's click, where that means something.
  virtual void Click() {}
};

class TForm::Impl : public xcbgui::EventTarget, public xcbgui::DescribedWindow {
 public:
  Impl(const TFormLayout& layout, int dpi);
  ~Impl() override;

  xcb_window_t Window() const override { return window; }
  const std::string& Caption() const override { return caption; }
  xcbgui::ControlRole Role() const override { return xcbgui::ControlRole::kFrame; }
  std::vector<Control*> Controls() const override { return controls_; }

  TBounds Scale(const TBounds& design) const;
  int ScaleFontPixels(const TFontSpec& font) const;

  void Add(Control* control) { controls_.push_back(control); }
  void Remove(Control* control);
  void SetButton(TButton::Impl* button) { button_ = button; }
  // Draws `area` now, everything in it in order, and puts it on the screen.
  void PaintNow(const TBounds& area);
  // Marks `area` to be drawn before the loop next waits.
  void Invalidate(const TBounds& area);
  void PaintPending() override;
  void HandleEvent(const xcb_generic_event_t& event) override;
  // Whether a control drawn after `control` covers part of `area`.
  bool CoveredAbove(const Control* control, const TBounds& area) const;
  bool Focused() const override { return focused_; }
  xcbgui::Canvas& Canvas() { return *canvas_; }

  void SetIconName(const std::string& name);
  void Show();
  void Close() { closed_ = true; }
  bool Closed() const { return closed_; }
  bool Mapped() const override { return mapped_; }

  xcb_window_t window = 0;
  std::string caption;
  int dpi;
  TFormLayout layout;
  int fontPixels;  // the form's font, which the bars and the button use

 private:
  std::vector<Control*> controls_;
  std::vector<TBounds> pending_;
  TButton::Impl* button_ = nullptr;
  xcbgui::Canvas* canvas_ = nullptr;
  std::string iconName_;
  bool focused_ = false;
  bool closed_ = false;
  bool shown_ = false;
  bool mapped_ = false;
};

class TButton::Impl : public Control {
 public:
  Impl(TButton& owner, TForm::Impl& form, const TButtonLayout& layout);
  ~Impl() override;
  TBounds Area() const override { return bounds_; }
  void Paint(xcbgui::Canvas& canvas) override;
  xcbgui::ControlRole Role() const override { return xcbgui::ControlRole::kPushButton; }
  std::string Text() const override { return caption_; }
  bool Enabled() const override { return look_.enabled; }
  bool TakesFocus() const override { return true; }
  const TObject* Owner() const override { return &owner_; }

  void SetEnabled(bool enabled);
  void SetCaption(const std::string& caption);
  const std::string& Caption() const { return caption_; }
  void Repaint();
  void Click() override;
  // Keys and the mouse, as the form receives them.
  void Input(const xcb_generic_event_t& event);
  void FocusChanged();

 private:
  void SetPressed(bool pressed);

  TButton& owner_;
  TForm::Impl& form_;
  TBounds bounds_;
  std::string caption_;
  xcbgui::Font& font_;
  xcbgui::ButtonLook look_;
  bool mouseDown_ = false;  // pressed with the mouse, which may have left it
  bool spaceDown_ = false;
};
