// The labels, progress bars and buttons, drawn on their form's surface.
#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "gui/bar_range.h"
#include "gui/xcb/xcb_impl.h"

namespace {

using xcbgui::Canvas;
using xcbgui::Rgb;

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kNavy{0, 0, 128};

// A colour as a disabled control shows it: two thirds of the way to the
// form's grey.
Rgb Inactive(Rgb c) {
  auto mix = [](uint8_t v, uint8_t grey) { return static_cast<uint8_t>(v * 0.33 + grey * 0.67); };
  return {mix(c.r, xcbgui::kFormColour.r), mix(c.g, xcbgui::kFormColour.g),
          mix(c.b, xcbgui::kFormColour.b)};
}

// The keys a button answers to.
constexpr xcb_keysym_t kSpace = 0x0020, kReturn = 0xff0d, kKeypadEnter = 0xff8d;

}  // namespace

namespace xcbgui {

void PaintButton(Canvas& canvas, const TBounds& b, Font& font, const std::string& caption,
                 ButtonLook look) {
  // Two one-pixel bevels: light above and left, dark below and right, the
  // other way round while pressed.
  struct Bevel {
    Rgb outerLight, outerDark, innerLight, innerDark;
  };
  const Bevel raised{{245, 245, 245}, {0, 0, 0}, {213, 213, 213}, {138, 138, 138}};
  const Bevel sunk{{138, 138, 138}, {245, 245, 245}, {0, 0, 0}, {170, 170, 170}};
  Bevel bevel = look.pressed ? sunk : raised;
  Rgb text = kBlack;
  if (!look.enabled) {
    bevel = {Inactive(bevel.outerLight), Inactive(bevel.outerDark), Inactive(bevel.innerLight),
             Inactive(bevel.innerDark)};
    text = Inactive(text);
  }
  canvas.Fill(kFormColour, {b.left + 2, b.top + 2, b.width - 4, b.height - 4});
  canvas.Frame(bevel.outerLight, bevel.outerDark, b);
  canvas.Frame(bevel.innerLight, bevel.innerDark,
               {b.left + 1, b.top + 1, b.width - 2, b.height - 2});
  const TBounds inside{b.left + 2, b.top + 2, b.width - 4, b.height - 4};
  const int x = inside.left + (inside.width - font.Width(caption)) / 2;
  const int baseline = inside.top + (inside.height - font.Height()) / 2 + font.Ascent();
  canvas.Text(font, text, x, baseline, caption);
  if (look.focused && look.enabled) {
    const int shift = look.pressed ? 1 : 0;
    canvas.DottedFrame(kBlack, {b.left + 2 + shift, b.top + 2 + shift, b.width - 5, b.height - 5});
  }
}

}  // namespace xcbgui

// ---- TLabel ----------------------------------------------------------------

// Text drawn straight onto the form's surface, sized to itself.
class TLabel::Impl : public Control {
 public:
  Impl(TLabel& owner, TForm::Impl& form, const TLabelLayout& layout)
      : owner_(owner),
        form_(form),
        bounds_(form.Scale(layout.bounds)),
        caption_(layout.caption),
        font_(xcbgui::Font::AtPixels(form.ScaleFontPixels(layout.font))) {
    FitToText();
    form_.Add(this);
    form_.Invalidate(bounds_);
  }
  ~Impl() override {
    xcbgui::accessibility::ControlGone(*this);
    form_.Remove(this);
    form_.Invalidate(bounds_);
  }
  TBounds Area() const override { return bounds_; }
  xcbgui::ControlRole Role() const override { return xcbgui::ControlRole::kLabel; }
  std::string Text() const override { return caption_; }
  const TObject* Owner() const override { return &owner_; }
  const TObject* Names() const override { return owner_.FocusControl; }
  void Paint(Canvas& canvas) override {
    canvas.Text(font_, kBlack, bounds_.left, bounds_.top + font_.Ascent(), caption_);
  }
  void SetCaption(const std::string& caption) {
    if (caption == caption_) return;
    // The old text is wiped by the form beneath it, and the bars are drawn
    // over the new one where they overlap.
    const TBounds old = bounds_;
    caption_ = caption;
    FitToText();
    form_.Invalidate(xcbgui::Unite(old, bounds_));
    xcbgui::accessibility::ControlChanged(*this);
  }
  const std::string& Caption() const { return caption_; }

 private:
  void FitToText() {
    bounds_.width = font_.Width(caption_);
    bounds_.height = font_.Height();
  }
  TLabel& owner_;
  TForm::Impl& form_;
  TBounds bounds_;
  std::string caption_;
  xcbgui::Font& font_;
};

TLabel::TLabel(TForm& owner, const TLabelLayout& layout)
    : impl_(std::make_unique<Impl>(*this, FormImpl(owner), layout)) {}
TLabel::~TLabel() = default;
void TLabel::SetCaption(const std::string& caption) { impl_->SetCaption(caption); }
const std::string& TLabel::Caption() const { return impl_->Caption(); }
TBounds TLabel::Bounds() const { return impl_->Area(); }

// ---- TProgressBar ----------------------------------------------------------

// A flat bar with a 32-bit range, filled in proportion to its position.
class TProgressBar::Impl : public Control {
 public:
  Impl(TProgressBar& owner, TForm::Impl& form, const TProgressBarLayout& layout)
      : owner_(owner),
        form_(form),
        bounds_(form.Scale(layout.bounds)),
        range_(layout.name, layout.min, layout.max) {
    form_.Add(this);
    form_.Invalidate(bounds_);
  }
  ~Impl() override {
    xcbgui::accessibility::ControlGone(*this);
    form_.Remove(this);
    form_.Invalidate(bounds_);
  }
  void SetMax(int32_t max) {
    const xcbgui::BarValue was = Shown();
    range_.SetMax(max);
    position_ = range_.Clamp(position_);
    if (Shown() != was) xcbgui::accessibility::ControlChanged(*this);
  }
  void SetPosition(int32_t position) {
    const int32_t was = position_;
    position_ = range_.Clamp(position);
    if (position_ != was) xcbgui::accessibility::ControlChanged(*this);
  }
  int32_t Max() const { return range_.Max(); }
  int32_t Position() const { return position_; }
  TBounds Area() const override { return bounds_; }
  xcbgui::ControlRole Role() const override { return xcbgui::ControlRole::kProgressBar; }
  std::optional<xcbgui::BarValue> Value() const override { return Shown(); }
  const TObject* Owner() const override { return &owner_; }

  // The bar as it stands on the surface; PaintChanges brings it up to date.
  void Paint(Canvas& canvas) override {
    const TBounds& b = bounds_;
    canvas.Fill(kBlack, {{b.left, b.top, b.width, 1},
                         {b.left, b.top + b.height - 1, b.width, 1},
                         {b.left, b.top, 1, b.height},
                         {b.left + b.width - 1, b.top, 1, b.height}});
    canvas.Fill(kNavy, {b.left + 1, b.top + 1, shown_, b.height - 2});
  }
  // Only the pixels between the old and the new end of the fill change.
  void PaintChanges() override {
    const int filled = Filled();
    if (filled == shown_) return;
    const TBounds change{bounds_.left + 1 + std::min(filled, shown_), bounds_.top + 1,
                         std::abs(filled - shown_), bounds_.height - 2};
    const bool growing = filled > shown_;
    shown_ = filled;
    if (form_.CoveredAbove(this, change)) {
      form_.PaintNow(change);
      return;
    }
    Canvas& canvas = form_.Canvas();
    canvas.Clip(change);
    canvas.Fill(growing ? kNavy : xcbgui::kFormColour, change);
    canvas.Show(change);
  }

 private:
  xcbgui::BarValue Shown() const { return {range_.Min(), range_.Max(), position_}; }
  int Filled() const {
    const int inner = bounds_.width - 2;
    const int64_t span = int64_t{range_.Max()} - range_.Min();
    return span <= 0
               ? 0
               : static_cast<int>(int64_t{inner} * (int64_t{position_} - range_.Min()) / span);
  }
  TProgressBar& owner_;
  TForm::Impl& form_;
  TBounds bounds_;
  gui::BarRange range_;
  int32_t position_ = 0;
  int shown_ = 0;  // the fill's length on the surface
};

TProgressBar::TProgressBar(TForm& owner, const TProgressBarLayout& layout)
    : impl_(std::make_unique<Impl>(*this, FormImpl(owner), layout)) {}
TProgressBar::~TProgressBar() = default;
void TProgressBar::SetMax(int32_t max) { impl_->SetMax(max); }
void TProgressBar::SetPosition(int32_t position) { impl_->SetPosition(position); }
int32_t TProgressBar::Max() const { return impl_->Max(); }
int32_t TProgressBar::Position() const { return impl_->Position(); }
void TProgressBar::Repaint() {
  impl_->PaintChanges();
  xcbgui::Flush();
}
TBounds TProgressBar::Bounds() const { return impl_->Area(); }

// ---- TButton ---------------------------------------------------------------

TButton::Impl::Impl(TButton& owner, TForm::Impl& form, const TButtonLayout& layout)
    : owner_(owner),
      form_(form),
      bounds_(form.Scale(layout.bounds)),
      caption_(layout.caption),
      font_(xcbgui::Font::AtPixels(form.fontPixels)) {
  form_.Add(this);
  form_.SetButton(this);
  form_.Invalidate(bounds_);
}

TButton::Impl::~Impl() {
  xcbgui::accessibility::ControlGone(*this);
  form_.Remove(this);
  form_.Invalidate(bounds_);
}

void TButton::Impl::Paint(Canvas& canvas) {
  xcbgui::ButtonLook look = look_;
  look.focused = form_.Focused();
  xcbgui::PaintButton(canvas, bounds_, font_, caption_, look);
}

void TButton::Impl::SetEnabled(bool enabled) {
  if (enabled == look_.enabled) return;
  look_.enabled = enabled;
  if (!enabled) look_.pressed = mouseDown_ = spaceDown_ = false;
  form_.Invalidate(bounds_);
  xcbgui::accessibility::ControlChanged(*this);
}

void TButton::Impl::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  form_.Invalidate(bounds_);
  xcbgui::accessibility::ControlChanged(*this);
}

void TButton::Impl::Repaint() {
  form_.PaintNow(bounds_);
  xcbgui::Flush();
}

void TButton::Impl::Click() {
  if (look_.enabled && owner_.OnClick) DispatchEvent([this] { owner_.OnClick(&owner_); });
}

void TButton::Impl::SetPressed(bool pressed) {
  if (pressed == look_.pressed) return;
  look_.pressed = pressed;
  Repaint();
}

void TButton::Impl::FocusChanged() {
  form_.Invalidate(bounds_);
  xcbgui::accessibility::ControlChanged(*this);
}

// As a Windows push button: Space clicks when it is let go, Enter at once;
// Escape and Tab do nothing here, for the button is the window's one stop.
// A mouse click counts only when the button is let go over the button.
void TButton::Impl::Input(const xcb_generic_event_t& event) {
  switch (event.response_type & 0x7F) {
    case XCB_KEY_PRESS: {
      const xcb_keysym_t key =
          xcbgui::KeySymOf(reinterpret_cast<const xcb_key_press_event_t&>(event));
      if (!look_.enabled) break;
      if (key == kSpace) {
        spaceDown_ = true;
        SetPressed(true);
      } else if (key == kReturn || key == kKeypadEnter) {
        Click();
      }
      break;
    }
    case XCB_KEY_RELEASE: {
      const xcb_keysym_t key =
          xcbgui::KeySymOf(reinterpret_cast<const xcb_key_press_event_t&>(event));
      if (key == kSpace && spaceDown_) {
        spaceDown_ = false;
        SetPressed(false);
        Click();
      }
      break;
    }
    case XCB_BUTTON_PRESS: {
      const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
      if (e.detail == 1 && look_.enabled && xcbgui::Contains(bounds_, e.event_x, e.event_y)) {
        mouseDown_ = true;
        SetPressed(true);
      }
      break;
    }
    case XCB_MOTION_NOTIFY: {
      const auto& e = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
      if (mouseDown_) SetPressed(xcbgui::Contains(bounds_, e.event_x, e.event_y));
      break;
    }
    case XCB_BUTTON_RELEASE: {
      const auto& e = reinterpret_cast<const xcb_button_release_event_t&>(event);
      if (e.detail != 1 || !mouseDown_) break;
      mouseDown_ = false;
      const bool inside = xcbgui::Contains(bounds_, e.event_x, e.event_y);
      SetPressed(false);
      if (inside) Click();
      break;
    }
    default:
      break;
  }
}

TButton::TButton(TForm& owner, const TButtonLayout& layout)
    : impl_(std::make_unique<Impl>(*this, FormImpl(owner), layout)) {}
TButton::~TButton() = default;
void TButton::SetEnabled(bool enabled) { impl_->SetEnabled(enabled); }
bool TButton::Enabled() const { return impl_->Enabled(); }
void TButton::SetCaption(const std::string& caption) { impl_->SetCaption(caption); }
const std::string& TButton::Caption() const { return impl_->Caption(); }
void TButton::Repaint() { impl_->Repaint(); }
void TButton::Click() { impl_->Click(); }
TBounds TButton::Bounds() const { return impl_->Area(); }
