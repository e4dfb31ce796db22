// The error box: a small modal dialog with an error sign, the message and an
// OK button, owned by the main window. One is open at a time: an error that
// comes while it is open waits its turn (gui/error_box.cpp).
#include <algorithm>
#include <cmath>
#include <memory>

#include "gui/dpi.h"
#include "gui/error_box.h"
#include "gui/xcb/xcb_impl.h"

namespace {

using xcbgui::Canvas;

constexpr xcb_keysym_t kSpace = 0x0020, kReturn = 0xff0d, kKeypadEnter = 0xff8d, kEscape = 0xff1b;

// The round red sign with a white cross that marks an error, `size` pixels
// square, anti-aliased: straight-alpha RGBA.
std::vector<uint8_t> ErrorSign(int size) {
  constexpr int kSamples = 4;
  std::vector<uint8_t> rgba(static_cast<size_t>(size * size * 4));
  const double scale = size / 32.0, r = size / 2.0, half = 1.5 * scale;
  auto distanceToSegment = [](double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
  };
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      int inCircle = 0, inCross = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const double px = x + (sx + 0.5) / kSamples, py = y + (sy + 0.5) / kSamples;
          if (std::hypot(px - r, py - r) > r) continue;
          ++inCircle;
          const double lo = 10.5 * scale, hi = 21.5 * scale;
          if (distanceToSegment(px, py, lo, lo, hi, hi) <= half ||
              distanceToSegment(px, py, hi, lo, lo, hi) <= half)
            ++inCross;
        }
      uint8_t* p = &rgba[static_cast<size_t>((y * size + x) * 4)];
      const double white = inCircle ? static_cast<double>(inCross) / inCircle : 0;
      p[0] = static_cast<uint8_t>(std::lround(200 + 55 * white));
      p[1] = p[2] = static_cast<uint8_t>(std::lround(255 * white));
      p[3] = static_cast<uint8_t>(inCircle * 255 / (kSamples * kSamples));
    }
  return rgba;
}

// The words of `text` in lines no wider than `width`; a word wider than
// that stands on a line of its own.
std::vector<std::string> Wrap(const std::string& text, xcbgui::Font& font, int width) {
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    const std::string longer = line.empty() ? word : line + " " + word;
    if (!line.empty() && font.Width(longer) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
    at = end + 1;
  }
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

class ErrorBox;

// The box's OK button as assistive technology reads it; the box draws it.
class OkButton : public Control {
 public:
  explicit OkButton(ErrorBox& box) : box_(box) {}
  TBounds Area() const override;
  void Paint(Canvas&) override {}
  xcbgui::ControlRole Role() const override { return xcbgui::ControlRole::kPushButton; }
  std::string Text() const override { return "OK"; }
  bool TakesFocus() const override { return true; }
  void Click() override;

 private:
  ErrorBox& box_;
};

class ErrorBox : public xcbgui::EventTarget, public xcbgui::DescribedWindow {
 public:
  ErrorBox(TForm* owner, const std::string& caption, const std::string& text)
      : caption_(caption),
        text_(text),
        dpi_(owner ? owner->Dpi() : xcbgui::ScreenDpi()),
        font_(xcbgui::Font::AtPixels(S(14))) {
    lines_ = Wrap(text, font_, S(360));
    int textWidth = S(160);
    for (const std::string& line : lines_) textWidth = std::max(textWidth, font_.Width(line));
    const int textHeight = std::max(S(32), static_cast<int>(lines_.size()) * font_.Height());
    const int w = textWidth + S(80), h = textHeight + S(70);
    ok_ = {w - S(100), h - S(40), S(86), S(26)};
    TBounds b{0, 0, w, h};
    xcbgui::Connection& x = xcbgui::X();
    if (owner) {
      // Centred on the window that owns it, wherever the user has put it.
      owner_ = FormImpl(*owner).window;
      const TBounds client = owner->ClientBounds();
      b.left = client.left + (client.width - w) / 2;
      b.top = client.top + (client.height - h) / 2;
      const auto cookie = xcb_translate_coordinates(x.c, owner_, x.screen->root, 0, 0);
      if (auto* at = xcb_translate_coordinates_reply(x.c, cookie, nullptr)) {
        b.left = at->dst_x + (client.width - w) / 2;
        b.top = at->dst_y + (client.height - h) / 2;
        std::free(at);
      }
    }
    window_ = xcbgui::CreateTopLevel(b, caption);
    if (owner_)
      xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_TRANSIENT_FOR,
                          XCB_ATOM_WINDOW, 32, 1, &owner_);
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window_, x.netWmWindowType, XCB_ATOM_ATOM, 32,
                        1, &x.netWmWindowTypeDialog);
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window_, x.netWmState, XCB_ATOM_ATOM, 32, 1,
                        &x.netWmStateModal);
    // Moved and closed, not resized, maximised or minimised.
    const uint32_t motif[5] = {1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};
    xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window_, x.motifWmHints, x.motifWmHints, 32, 5,
                        motif);
    canvas_ = std::make_unique<Canvas>(window_, w, h);
    Paint({0, 0, w, h});
    xcbgui::Listen(window_, this);
    xcb_map_window(x.c, window_);
    xcbgui::Flush();
    xcbgui::accessibility::WindowOpened(*this);
  }

  ~ErrorBox() override {
    xcbgui::accessibility::ControlGone(okButton_);
    xcbgui::accessibility::WindowClosed(*this);
    xcbgui::StopListening(window_);
    xcbgui::Connection& x = xcbgui::X();
    canvas_.reset();
    xcb_destroy_window(x.c, window_);
    // The keyboard goes back to the window the box belonged to. (Refused,
    // harmlessly, if that one is not on screen.)
    if (owner_ && hadFocus_)
      xcb_set_input_focus(x.c, XCB_INPUT_FOCUS_PARENT, owner_, XCB_CURRENT_TIME);
    xcbgui::Flush();
  }

  void Run() {
    xcbgui::RunUntil([this] { return done_; });
  }

  xcb_window_t Window() const override { return window_; }
  const std::string& Caption() const override { return caption_; }
  xcbgui::ControlRole Role() const override { return xcbgui::ControlRole::kAlert; }
  std::vector<Control*> Controls() const override { return {const_cast<OkButton*>(&okButton_)}; }
  bool Focused() const override { return focused_; }
  bool Mapped() const override { return mapped_; }
  std::string Message() const override { return text_; }
  TBounds OkArea() const { return ok_; }
  void Answer() { done_ = true; }

  void HandleEvent(const xcb_generic_event_t& event) override {
    switch (event.response_type & 0x7F) {
      case XCB_EXPOSE: {
        const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
        canvas_->Show({e.x, e.y, e.width, e.height});
        break;
      }
      case XCB_MAP_NOTIFY:
        // A dialog takes the keyboard when it appears, so that Enter answers it.
        xcb_set_input_focus(xcbgui::X().c, XCB_INPUT_FOCUS_PARENT, window_, XCB_CURRENT_TIME);
        hadFocus_ = true;
        mapped_ = true;
        xcbgui::accessibility::WindowChanged(*this);
        break;
      case XCB_FOCUS_IN:
      case XCB_FOCUS_OUT: {
        const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
        if (e.detail == XCB_NOTIFY_DETAIL_INFERIOR || e.mode == XCB_NOTIFY_MODE_GRAB ||
            e.mode == XCB_NOTIFY_MODE_UNGRAB)
          break;
        focused_ = (event.response_type & 0x7F) == XCB_FOCUS_IN;
        xcbgui::accessibility::WindowChanged(*this);
        xcbgui::accessibility::ControlChanged(okButton_);
        break;
      }
      case XCB_KEY_PRESS: {
        const xcb_keysym_t key =
            xcbgui::KeySymOf(reinterpret_cast<const xcb_key_press_event_t&>(event));
        if (key == kReturn || key == kKeypadEnter || key == kSpace || key == kEscape) done_ = true;
        break;
      }
      case XCB_BUTTON_PRESS: {
        const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
        if (e.detail == 1 && xcbgui::Contains(ok_, e.event_x, e.event_y)) SetPressed(true);
        mouseDown_ = e.detail == 1;
        break;
      }
      case XCB_MOTION_NOTIFY: {
        const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
        if (mouseDown_) SetPressed(xcbgui::Contains(ok_, e.event_x, e.event_y));
        break;
      }
      case XCB_BUTTON_RELEASE: {
        const auto& e = reinterpret_cast<const xcb_button_release_event_t&>(event);
        if (e.detail != 1) break;
        mouseDown_ = false;
        if (pressed_ && xcbgui::Contains(ok_, e.event_x, e.event_y)) done_ = true;
        SetPressed(false);
        break;
      }
      case XCB_CLIENT_MESSAGE:
        if (xcbgui::IsCloseRequest(reinterpret_cast<const xcb_client_message_event_t&>(event)))
          done_ = true;
        break;
      default:
        break;
    }
  }

 private:
  int S(int design) const { return gui::ScaleToDpi(design, dpi_); }

  void SetPressed(bool pressed) {
    if (pressed == pressed_ || done_) return;
    pressed_ = pressed;
    Paint(ok_);
  }

  void Paint(const TBounds& area) {
    Canvas& c = *canvas_;
    c.Clip(area);
    c.Fill(xcbgui::kFormColour, area);
    const int sign = S(32);
    c.Image(S(14), S(14), sign, sign, ErrorSign(sign));
    int baseline = S(14) + font_.Ascent();
    for (const std::string& line : lines_) {
      c.Text(font_, {0, 0, 0}, S(60), baseline, line);
      baseline += font_.Height();
    }
    xcbgui::PaintButton(c, ok_, font_, "OK", {true, pressed_, true});
    c.Show(area);
  }

  std::string caption_, text_;
  int dpi_;
  xcbgui::Font& font_;
  std::vector<std::string> lines_;
  TBounds ok_{};
  xcb_window_t owner_ = XCB_WINDOW_NONE, window_ = XCB_WINDOW_NONE;
  std::unique_ptr<Canvas> canvas_;
  bool done_ = false, pressed_ = false, mouseDown_ = false, hadFocus_ = false;
  bool mapped_ = false, focused_ = false;
  OkButton okButton_{*this};
};

TBounds OkButton::Area() const { return box_.OkArea(); }
void OkButton::Click() { box_.Answer(); }

}  // namespace

namespace gui {

const bool kErrorBoxesStack = false;

void RunErrorBox(TForm* owner, const std::string& caption, const std::string& text) {
  // Without a display nobody would see it, and the box's loop would end the
  // program before the click that raised the error has cleaned up.
  if (xcb_connection_has_error(xcbgui::X().c)) return;
  ErrorBox box(owner, caption, text);
  box.Run();
}

}  // namespace gui
