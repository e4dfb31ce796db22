// The windows and their controls as assistive technology reads them: a tree
// of nodes (gui/atk/accessible_tree.h) handed to the bridge plugin, which the
// program loads only once assistive technology is on. Until then the notices
// the controls send return at once and nothing here holds memory but the
// list of open windows. Finding and loading the bridge: xcb_bridge_loading.cpp.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>

#include "gui/atk/accessible_tree.h"
#include "gui/xcb/xcb_bridge.h"
#include "gui/xcb/xcb_control.h"
#include "platform/executable_path.h"

namespace xcbgui::accessibility {

namespace {

// The windows that have said they are whole: open, and told the bridge of.
std::vector<ControlWindow*>& Windows() {
  static std::vector<ControlWindow*> windows;
  return windows;
}

a11y::Bridge* bridge = nullptr;

class WindowNode;
class ControlNode;
WindowNode& NodeOf(ControlWindow& window);
ControlNode& NodeOf(Control& control, ControlWindow& window);

template <class T>
std::unique_ptr<T, decltype(&std::free)> Owned(T* reply) {
  return {reply, &std::free};
}

// Where a window's client area is on the screen: a round trip to the display,
// made only when assistive technology asks.
a11y::Rect ScreenPlace(const ControlWindow& window) {
  xcb_connection_t* c = X().c;
  const auto at = xcb_translate_coordinates(c, window.Window(), X().screen->root, 0, 0);
  const auto size = xcb_get_geometry(c, window.Window());
  auto origin = Owned(xcb_translate_coordinates_reply(c, at, nullptr));
  auto geometry = Owned(xcb_get_geometry_reply(c, size, nullptr));
  a11y::Rect r;
  if (origin) r.x = origin->dst_x, r.y = origin->dst_y;
  if (geometry) r.width = geometry->width, r.height = geometry->height;
  return r;
}

std::string ProgramName() {
  const std::string path = platform::ExecutablePath();
  return path.substr(path.rfind('/') + 1);
}

class ApplicationNode : public a11y::Node {
 public:
  a11y::Description Describe() const override {
    a11y::Description d;
    d.role = a11y::Role::kApplication;
    d.name = name_;
    d.states = a11y::kEnabled;
    return d;
  }
  a11y::Rect Place() const override { return {}; }
  a11y::Node* Parent() const override { return nullptr; }
  std::vector<a11y::Node*> Children() const override;

 private:
  std::string name_ = ProgramName();
};

ApplicationNode& Application() {
  static ApplicationNode application;
  return application;
}

class WindowNode : public a11y::Node {
 public:
  explicit WindowNode(ControlWindow& window) : window_(window) {}
  a11y::Description Describe() const override {
    a11y::Description d;
    const bool alert = window_.Role() == ControlRole::kAlert;
    d.role = alert ? a11y::Role::kAlert : a11y::Role::kFrame;
    d.name = window_.Caption();
    // A box's text is its message.
    if (alert)
      for (const Control* c : window_.Controls())
        if (c->Role() == ControlRole::kLabel) d.text = c->Text();
    d.states = a11y::kEnabled | (window_.Mapped() ? a11y::kShowing : 0u) |
               (window_.Focused() ? a11y::kActive : 0u) | (alert ? a11y::kModal : 0u);
    return d;
  }
  a11y::Rect Place() const override { return ScreenPlace(window_); }
  a11y::Node* Parent() const override { return &Application(); }
  std::vector<a11y::Node*> Children() const override;

 private:
  ControlWindow& window_;
};

bool IsLive(const Control* control) {
  for (ControlWindow* window : Windows()) {
    const auto controls = window->Controls();
    if (std::find(controls.begin(), controls.end(), control) != controls.end()) return true;
  }
  return false;
}

class ControlNode : public a11y::Node {
 public:
  ControlNode(Control& control, ControlWindow& window) : control_(control), window_(window) {}
  a11y::Description Describe() const override {
    a11y::Description d;
    d.states =
        (window_.Mapped() ? a11y::kShowing : 0u) | (control_.Enabled() ? a11y::kEnabled : 0u);
    switch (control_.Role()) {
      case ControlRole::kLabel:
        d.role = a11y::Role::kLabel;
        d.name = d.text = control_.Text();
        break;
      case ControlRole::kProgressBar:
        d.role = a11y::Role::kProgressBar;
        d.name = control_.Text();
        break;
      case ControlRole::kPushButton:
      default:
        d.role = a11y::Role::kPushButton;
        d.name = control_.Text();
        d.clickable = true;
        break;
    }
    if (const auto value = control_.Value()) {
      d.hasValue = true;
      d.value = value->position, d.minimum = value->min, d.maximum = value->max;
    }
    if (control_.TakesFocus())
      d.states |= a11y::kFocusable | (window_.ShowsFocus(&control_) ? a11y::kFocused : 0u);
    return d;
  }
  a11y::Rect Place() const override {
    a11y::Rect r = ScreenPlace(window_);
    const TBounds area = control_.Area();
    return {r.x + area.left, r.y + area.top, area.width, area.height};
  }
  a11y::Node* Parent() const override { return &NodeOf(window_); }
  a11y::Node* LabelledBy() const override {
    const Control* label = Label();
    return label ? &NodeOf(const_cast<Control&>(*label), window_) : nullptr;
  }
  a11y::Node* LabelFor() const override {
    const Control* named = Named();
    return named ? &NodeOf(const_cast<Control&>(*named), window_) : nullptr;
  }
  // Run once the bridge has answered, and only if the button is still there.
  void Click() override {
    Control* control = &control_;
    Post([control] {
      if (!IsLive(control)) return;
      if (auto* button = dynamic_cast<PushButton*>(control)) button->Click();
    });
  }

 private:
  const Control* Label() const {
    if (!control_.Owner()) return nullptr;
    for (const Control* c : window_.Controls())
      if (c->Names() == control_.Owner()) return c;
    return nullptr;
  }
  // The control a label's words name (a bar).
  const Control* Named() const {
    if (!control_.Names()) return nullptr;
    for (const Control* c : window_.Controls())
      if (c != &control_ && c->Owner() == control_.Names()) return c;
    return nullptr;
  }
  Control& control_;
  ControlWindow& window_;
};

std::map<const ControlWindow*, std::unique_ptr<WindowNode>>& WindowNodes() {
  static std::map<const ControlWindow*, std::unique_ptr<WindowNode>> nodes;
  return nodes;
}
std::map<const Control*, std::unique_ptr<ControlNode>>& ControlNodes() {
  static std::map<const Control*, std::unique_ptr<ControlNode>> nodes;
  return nodes;
}

WindowNode& NodeOf(ControlWindow& window) {
  auto& node = WindowNodes()[&window];
  if (!node) node = std::make_unique<WindowNode>(window);
  return *node;
}

ControlNode& NodeOf(Control& control, ControlWindow& window) {
  auto& node = ControlNodes()[&control];
  if (!node) node = std::make_unique<ControlNode>(control, window);
  return *node;
}

std::vector<a11y::Node*> WindowNode::Children() const {
  std::vector<a11y::Node*> children;
  for (Control* control : window_.Controls()) children.push_back(&NodeOf(*control, window_));
  return children;
}

std::vector<a11y::Node*> ApplicationNode::Children() const {
  std::vector<a11y::Node*> children;
  for (ControlWindow* window : Windows()) children.push_back(&NodeOf(*window));
  return children;
}

}  // namespace

a11y::Node& Root() { return Application(); }

void Attach(a11y::Bridge& started) { bridge = &started; }

void WindowOpened(ControlWindow& window) {
  Windows().push_back(&window);
  if (bridge) bridge->ChildAdded(Application(), NodeOf(window));
}

void WindowClosed(ControlWindow& window) {
  if (std::find(Windows().begin(), Windows().end(), &window) == Windows().end()) return;
  if (bridge) {
    bridge->ChildRemoved(Application(), NodeOf(window));
    bridge->Gone(NodeOf(window));
    WindowNodes().erase(&window);
  }
  std::erase(Windows(), &window);
}

void WindowChanged(ControlWindow& window) {
  if (bridge) bridge->Changed(NodeOf(window));
}

void ControlChanged(const Control& control) {
  if (!bridge) return;
  if (auto it = ControlNodes().find(&control); it != ControlNodes().end())
    bridge->Changed(*it->second);
  else
    for (ControlWindow* window : Windows()) {
      const auto controls = window->Controls();
      if (std::find(controls.begin(), controls.end(), &control) != controls.end())
        bridge->Changed(NodeOf(const_cast<Control&>(control), *window));
    }
}

void ControlGone(const Control& control) {
  if (!bridge) return;
  auto it = ControlNodes().find(&control);
  if (it == ControlNodes().end()) return;
  bridge->Gone(*it->second);
  ControlNodes().erase(it);
}

}  // namespace xcbgui::accessibility
