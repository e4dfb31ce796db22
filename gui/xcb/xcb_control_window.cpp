// A window that holds controls: it draws them on its surface in order, keeps
// which one has the focus, and hands them the keyboard and the mouse.
#include <algorithm>

#include "gui/xcb/xcb_control.h"

namespace xcbgui {

namespace {

std::vector<ControlWindow*>& OpenWindows() {
  static std::vector<ControlWindow*> windows;
  return windows;
}

}  // namespace

const std::vector<ControlWindow*>& ControlWindows() { return OpenWindows(); }

ControlWindow::ControlWindow(const TBounds& bounds, const std::string& caption)
    : caption_(caption),
      width_(bounds.width),
      height_(bounds.height),
      window_{CreateTopLevel(bounds, caption, made_)},
      canvas_(window_.id, bounds.width, bounds.height) {
  pending_.push_back({0, 0, width_, height_});
  Listen(window_.id, this);
  OpenWindows().push_back(this);
}

ControlWindow::~ControlWindow() {
  std::erase(OpenWindows(), this);
  StopListening(window_.id);
}

ControlWindow::OwnedWindow::~OwnedWindow() {
  xcb_destroy_window(X().c, id);
  Flush();
}

bool ControlWindow::Created(const char* what) const {
  const bool window = xcbgui::Created(made_, what);
  return canvas_.Created() && window;
}

void ControlWindow::Add(Control* control) {
  controls_.push_back(control);
  if (!focused_ && control->TakesFocus()) focused_ = control;
}

void ControlWindow::Remove(Control* control) {
  std::erase(controls_, control);
  if (mouse_ == control) mouse_ = nullptr;
  if (focused_ == control) {
    const auto next = std::find_if(controls_.begin(), controls_.end(),
                                   [](const Control* c) { return c->TakesFocus(); });
    focused_ = next == controls_.end() ? nullptr : *next;
  }
}

void ControlWindow::SetFocus(Control* control) {
  if (control == focused_) return;
  Control* old = focused_;
  focused_ = control;
  if (old) old->FocusChanged();
  if (focused_) focused_->FocusChanged();
}

void ControlWindow::PaintNow(const TBounds& area) {
  const TBounds r = Intersect(area, {0, 0, width_, height_});
  if (IsEmpty(r)) return;
  std::erase_if(pending_, [&r](const TBounds& p) { return Intersect(p, r) == p; });
  canvas_.Clip(r);
  canvas_.Fill(kFormColour, r);
  for (Control* c : controls_)
    if (!IsEmpty(Intersect(c->Area(), r))) c->Paint(canvas_);
  canvas_.Show(r);
}

void ControlWindow::Invalidate(const TBounds& area) {
  for (TBounds& p : pending_)
    if (!IsEmpty(Intersect(p, area))) {
      p = Unite(p, area);
      return;
    }
  pending_.push_back(area);
}

void ControlWindow::PaintPending() {
  for (Control* c : controls_) c->PaintChanges();
  const std::vector<TBounds> areas = std::move(pending_);
  pending_.clear();
  for (const TBounds& area : areas) PaintNow(area);
}

bool ControlWindow::CoveredAbove(const Control* control, const TBounds& area) const {
  const auto at = std::find(controls_.begin(), controls_.end(), control);
  for (auto it = at == controls_.end() ? at : at + 1; it != controls_.end(); ++it)
    if (!IsEmpty(Intersect((*it)->Area(), area))) return true;
  return false;
}

void ControlWindow::HandleEvent(const xcb_generic_event_t& event) {
  switch (event.response_type & 0x7F) {
    case XCB_EXPOSE: {
      const auto& e = reinterpret_cast<const xcb_expose_event_t&>(event);
      canvas_.Show({e.x, e.y, e.width, e.height});
      break;
    }
    case XCB_FOCUS_IN:
    case XCB_FOCUS_OUT: {
      const auto& e = reinterpret_cast<const xcb_focus_in_event_t&>(event);
      // Focus moving between the window's own parts, or a grab, changes nothing.
      if (e.detail == XCB_NOTIFY_DETAIL_INFERIOR || e.mode == XCB_NOTIFY_MODE_GRAB ||
          e.mode == XCB_NOTIFY_MODE_UNGRAB)
        break;
      active_ = (event.response_type & 0x7F) == XCB_FOCUS_IN;
      accessibility::WindowChanged(*this);
      if (focused_) focused_->FocusChanged();
      break;
    }
    case XCB_MAP_NOTIFY:
    case XCB_UNMAP_NOTIFY:
      mapped_ = (event.response_type & 0x7F) == XCB_MAP_NOTIFY;
      accessibility::WindowChanged(*this);
      break;
    case XCB_CLIENT_MESSAGE:
      if (TakesInput() &&
          IsCloseRequest(reinterpret_cast<const xcb_client_message_event_t&>(event)))
        CloseRequested();
      break;
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE:
      if (TakesInput() && focused_) focused_->Input(event);
      break;
    case XCB_BUTTON_PRESS: {
      if (!TakesInput()) break;
      const auto& e = reinterpret_cast<const xcb_button_press_event_t&>(event);
      if (!mouse_) {
        // The topmost control under the pointer that takes input.
        for (auto it = controls_.rbegin(); it != controls_.rend() && !mouse_; ++it)
          if ((*it)->TakesFocus() && Contains((*it)->Area(), e.event_x, e.event_y)) mouse_ = *it;
        if (mouse_) SetFocus(mouse_);
      }
      if (mouse_) mouse_->Input(event);
      break;
    }
    case XCB_MOTION_NOTIFY:
      if (TakesInput() && mouse_) mouse_->Input(event);
      break;
    case XCB_BUTTON_RELEASE: {
      if (!TakesInput() || !mouse_) break;
      Control* control = mouse_;
      if (reinterpret_cast<const xcb_button_release_event_t&>(event).detail == 1) mouse_ = nullptr;
      control->Input(event);
      break;
    }
    default:
      break;
  }
}

}  // namespace xcbgui
