// The form: a top-level window whose controls are drawn, in creation order,
// on one surface, and which hands the keyboard and the mouse to its button.
#include <algorithm>

#include "gui/dpi.h"
#include "gui/xcb/xcb_impl.h"
#include "res/icon/varevir_icon.h"

namespace {

// _NET_WM_ICON: for each size, width, height and the pixels as ARGB words.
std::vector<uint32_t> IconProperty() {
  std::vector<uint32_t> data;
  auto add = [&data](int size, const unsigned char* rgba) {
    data.push_back(static_cast<uint32_t>(size));
    data.push_back(static_cast<uint32_t>(size));
    for (int i = 0; i < size * size; ++i) {
      const unsigned char* p = rgba + 4 * i;
      data.push_back(uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
    }
  };
  add(varevir_icon::kIcon16Size, varevir_icon::kIcon16);
  add(varevir_icon::kIcon32Size, varevir_icon::kIcon32);
  add(varevir_icon::kIcon48Size, varevir_icon::kIcon48);
  return data;
}

// The Motif hints: a border, a title, a menu and, where the layout asks for
// it, a minimise box; the window can be moved, minimised (with the box) and
// closed, but neither resized nor maximised.
void SetFixedFrame(xcb_window_t window, bool minimizeBox) {
  enum : uint32_t { kFunctions = 1, kDecorations = 2 };
  enum : uint32_t { kMove = 4, kMinimize = 8, kClose = 32 };
  enum : uint32_t { kBorder = 2, kTitle = 8, kMenu = 16, kMinimizeBox = 32 };
  const uint32_t hints[5] = {kFunctions | kDecorations,
                             kMove | kClose | (minimizeBox ? kMinimize : 0u),
                             kBorder | kTitle | kMenu | (minimizeBox ? kMinimizeBox : 0u), 0, 0};
  const xcbgui::Connection& x = xcbgui::X();
  xcb_change_property(x.c, XCB_PROP_MODE_REPLACE, window, x.motifWmHints, x.motifWmHints, 32, 5,
                      hints);
}

}  // namespace

TForm::Impl::Impl(const TFormLayout& formLayout, int screenDpi)
    : caption(formLayout.caption), dpi(screenDpi), layout(formLayout) {
  fontPixels = ScaleFontPixels(layout.font);
  const TBounds b = Scale(layout.bounds);
  window = xcbgui::CreateTopLevel(b, caption);
  SetFixedFrame(window, layout.minimizeBox);
  const std::vector<uint32_t> icons = IconProperty();
  xcb_change_property(xcbgui::X().c, XCB_PROP_MODE_REPLACE, window, xcbgui::X().netWmIcon,
                      XCB_ATOM_CARDINAL, 32, static_cast<uint32_t>(icons.size()), icons.data());
  canvas_ = new xcbgui::Canvas(window, b.width, b.height);
  pending_.push_back({0, 0, b.width, b.height});
  xcbgui::Listen(window, this);
  xcbgui::accessibility::WindowOpened(*this);
}

TForm::Impl::~Impl() {
  xcbgui::accessibility::WindowClosed(*this);
  xcbgui::StopListening(window);
  delete canvas_;
  xcb_destroy_window(xcbgui::X().c, window);
  xcb_flush(xcbgui::X().c);
}

TBounds TForm::Impl::Scale(const TBounds& d) const { return gui::ScaleToDpi(d, dpi); }

int TForm::Impl::ScaleFontPixels(const TFontSpec& font) const {
  return gui::ScaleToDpi(font.height < 0 ? -font.height : font.height, dpi);
}

void TForm::Impl::Remove(Control* control) {
  std::erase(controls_, control);
  if (button_ && static_cast<const void*>(button_) == static_cast<const void*>(control))
    button_ = nullptr;
}

void TForm::Impl::PaintNow(const TBounds& area) {
  const TBounds client = Scale(layout.bounds);
  const TBounds r = xcbgui::Intersect(area, {0, 0, client.width, client.height});
  if (xcbgui::IsEmpty(r)) return;
  std::erase_if(pending_, [&r](const TBounds& p) { return xcbgui::Intersect(p, r) == p; });
  canvas_->Clip(r);
  canvas_->Fill(xcbgui::kFormColour, r);
  for (Control* c : controls_)
    if (!xcbgui::IsEmpty(xcbgui::Intersect(c->Area(), r))) c->Paint(*canvas_);
  canvas_->Show(r);
}

void TForm::Impl::Invalidate(const TBounds& area) {
  for (TBounds& p : pending_)
    if (!xcbgui::IsEmpty(xcbgui::Intersect(p, area))) {
      p = xcbgui::Unite(p, area);
      return;
    }
  pending_.push_back(area);
}

void TForm::Impl::PaintPending() {
  for (Control* c : controls_) c->PaintChanges();
  const std::vector<TBounds> areas = std::move(pending_);
  pending_.clear();
  for (const TBounds& area : areas) PaintNow(area);
}

bool TForm::Impl::CoveredAbove(const Control* control, const TBounds& area) const {
  const auto at = std::find(controls_.begin(), controls_.end(), control);
  for (auto it = at == controls_.end() ? at : at + 1; it != controls_.end(); ++it)
    if (!xcbgui::IsEmpty(xcbgui::Intersect((*it)->Area(), area))) return true;
  return false;
}

void TForm::Impl::SetIconName(const std::string& name) {
  if (name == iconName_) return;
  iconName_ = name;
  xcbgui::SetIconName(window, name);
}

void TForm::Impl::Show() {
  if (shown_) return;
  shown_ = true;
  PaintPending();
  xcb_map_window(xcbgui::X().c, window);
  xcbgui::Flush();
}

void TForm::Impl::HandleEvent(const xcb_generic_event_t& event) {
  // While an error box is open the window takes no input, as a modal box's
  // owner does not; it still draws itself and its ticks go on.
  const bool modal = xcbgui::OpenErrorBoxText() != nullptr;
  switch (event.response_type & 0x7F) {
    case XCB_EXPOSE: {
      const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
      canvas_->Show({e.x, e.y, e.width, e.height});
      break;
    }
    case XCB_MAP_NOTIFY:
      mapped_ = true;
      xcbgui::accessibility::WindowChanged(*this);
      break;
    case XCB_UNMAP_NOTIFY:
      mapped_ = false;
      xcbgui::accessibility::WindowChanged(*this);
      break;
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
      // Focus moving between the window's own parts, or a grab, changes nothing.
      if (e.detail == XCB_NOTIFY_DETAIL_INFERIOR || e.mode == XCB_NOTIFY_MODE_GRAB ||
          e.mode == XCB_NOTIFY_MODE_UNGRAB)
        break;
      focused_ = (event.response_type & 0x7F) == XCB_FOCUS_IN;
      xcbgui::accessibility::WindowChanged(*this);
      if (button_) button_->FocusChanged();
      break;
    }
    case XCB_CLIENT_MESSAGE:
      if (!modal &&
          xcbgui::IsCloseRequest(reinterpret_cast<const xcb_client_message_event_t&>(event)))
        closed_ = true;
      break;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE:
    case XCB_MOTION_NOTIFY:
      // The button is the one control that takes the keyboard and the mouse.
      if (!modal && button_) button_->Input(event);
      break;
    default:
      break;
  }
}

TForm::TForm(const TFormLayout& layout)
    : impl_(std::make_unique<Impl>(layout, xcbgui::ScreenDpi())) {}

TForm::~TForm() { children_.clear(); }

const std::string& TForm::Caption() const { return impl_->caption; }

TBounds TForm::ClientBounds() const { return impl_->Scale(impl_->layout.bounds); }

int TForm::Dpi() const { return impl_->dpi; }

platform::NativeWindow TForm::NativeWindow() const {
  return static_cast<platform::NativeWindow>(impl_->window);
}

void TForm::Show() { impl_->Show(); }
