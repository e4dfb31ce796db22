// A user's action on the main window's button: Enter, Space, the mouse, a
// screen reader's click, or the program's own TButton::Click. Behind an error box none of them
// reaches the button; while a release runs (its launch-failure box open, ticks going on) the button
// stays disabled, whatever a tick finds; on the idle window each starts one
// release. Small figures and a stand-in host, as every fault test has.
#include <chrono>
#include <string>
#include <vector>

#include "gui/atk/accessible_tree.h"
#include "gui/xcb/xcb_bridge.h"
#include "gui/xcb/xcb_control.h"
#include "gui/xcb/xcb_keysyms.h"
#include "tests/faults/fault_fixture.h"

namespace fault_test {
namespace {

using Clock = std::chrono::steady_clock;
using window_test::KeyCodeOf;
using window_test::MainXid;
using window_test::WatchErrorBoxes;

// The button as a screen reader finds it in the program's accessible tree.
a11y::Node* ButtonNode() {
  for (a11y::Node* window : xcbgui::accessibility::Root().Children())
    if (window->Describe().role == a11y::Role::kFrame)
      for (a11y::Node* control : window->Children())
        if (control->Describe().role == a11y::Role::kPushButton) return control;
  return nullptr;
}

// A key or mouse event sent to the main window, as the X server delivers
// what the keyboard and the mouse do there (with a box open, too).
void SendToMainWindow(uint8_t type, uint8_t detail, int x = 0, int y = 0) {
  xcb_connection_t* c = xcbgui::X().c;
  xcb_button_press_event_t e{};  // a key event has the same layout
  e.response_type = type;
  e.detail = detail;
  e.root = xcbgui::X().screen->root;
  e.event = MainXid();
  e.event_x = static_cast<int16_t>(x);
  e.event_y = static_cast<int16_t>(y);
  e.same_screen = 1;
  xcb_send_event(c, 0, MainXid(), 0, reinterpret_cast<const char*>(&e));
  xcb_flush(c);
}

enum class Action { kEnter, kSpace, kMouse, kAccessibleClick, kButtonClick };
enum class State { kBoxOpen, kReleaseRunning, kIdle };

void Do(Action action) {
  switch (action) {
    case Action::kEnter:
    case Action::kSpace: {
      const xcb_keycode_t key =
          KeyCodeOf(action == Action::kEnter ? xcbgui::keysym::kReturn : xcbgui::keysym::kSpace);
      SendToMainWindow(XCB_KEY_PRESS, key);
      SendToMainWindow(XCB_KEY_RELEASE, key);
      break;
    }
    case Action::kMouse: {
      const TBounds b = Form1->Button1->Bounds();
      SendToMainWindow(XCB_BUTTON_PRESS, 1, b.left + b.width / 2, b.top + b.height / 2);
      SendToMainWindow(XCB_BUTTON_RELEASE, 1, b.left + b.width / 2, b.top + b.height / 2);
      break;
    }
    case Action::kAccessibleClick:
      // What the bridge calls when a client asks for the button's action.
      ButtonNode()->Click();
      break;
    case Action::kButtonClick:
      // As a user's click: it passes the same gate.
      Form1->Button1->Click();
      break;
  }
}

class UserActionTest : public FaultTest {
 protected:
  // Counts the releases that start once `acted` is set.
  void SetUp() override {
    FaultTest::SetUp();
    click_ = Form1->Button1->OnClick;
    Form1->Button1->OnClick = [this](TObject* sender) {
      if (acted_) ++releases_;
      click_(sender);
    };
  }
  void TearDown() override {
    Form1->Button1->OnClick = click_;
    FaultTest::TearDown();
  }

  // Runs `step`, which opens a box; once the box has been open for `after`
  // (a tick comes within it), `act` runs in the box's loop; the box is
  // answered a while later.
  std::vector<window_test::SeenBox> WithActionInTheBox(const std::function<void()>& step,
                                                       std::chrono::milliseconds after,
                                                       const std::function<void()>& act) {
    Clock::time_point seen{};
    TTimer actor(*Form1, 20);
    actor.OnTimer = [&](TObject*) {
      if (acted_ || !test_support::OpenErrorBoxText()) return;
      if (seen == Clock::time_point{}) seen = Clock::now();
      if (Clock::now() - seen < after) return;
      acted_ = true;
      act();
    };
    return WatchErrorBoxes(step, after + std::chrono::milliseconds(600)).boxes;
  }

  bool acted_ = false;
  int releases_ = 0;

 private:
  std::function<void(TObject*)> click_;
};

// The first launch fails and its box opens; then the host comes back, a tick
// comes, and the screen reader clicks the button inside the box. The click is
// refused: the release goes on with its nine other launches, and only a click
// once it is over runs a release of its own, with ten.
TEST_F(UserActionTest, AScreenReadersClickDuringALaunchFailureStartsNoSecondRelease) {
  PutHost(Host::kMissing);
  bool enabledInTheBox = true, sensitiveInTheBox = true;
  const auto boxes = WithActionInTheBox(Click, std::chrono::milliseconds(1200), [&] {
    PutHost(Host::kNoting);
    enabledInTheBox = Form1->Button1->Enabled();
    sensitiveInTheBox = (ButtonNode()->Describe().states & a11y::kEnabled) != 0;
    Do(Action::kAccessibleClick);
  });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(enabledInTheBox) << "a tick enabled the button while its release ran";
  EXPECT_FALSE(sensitiveInTheBox) << "behind the box, the button told assistive technology "
                                     "it answers";
  EXPECT_EQ(releases_, 0);
  const std::string script = "FreeMem = Space(419430)";
  EXPECT_EQ(Launches(), std::vector<std::string>(9, script));
  EXPECT_FALSE(fs::exists("free.vbs"));

  // Once the release is over, the next tick enables the button again.
  Form1->Timer1Timer(nullptr);
  ASSERT_TRUE(Form1->Button1->Enabled());
  Do(Action::kAccessibleClick);
  window_test::RunEventLoop(100);
  EXPECT_EQ(releases_, 1);
  EXPECT_EQ(Launches(), std::vector<std::string>(19, script));
  EXPECT_FALSE(fs::exists("free.vbs"));
}

struct ActionCase {
  Action action;
  State state;
};

std::string NameOf(const ActionCase& c) {
  const char* actions[] = {"Enter", "Space", "Mouse", "AccessibleClick", "ButtonClick"};
  const char* states[] = {"BoxOpen", "ReleaseRunning", "Idle"};
  return std::string(actions[static_cast<int>(c.action)]) + "_" + states[static_cast<int>(c.state)];
}

void PrintTo(const ActionCase& c, std::ostream* os) { *os << NameOf(c); }

class EveryUserAction : public UserActionTest, public testing::WithParamInterface<ActionCase> {};

TEST_P(EveryUserAction, StartsAReleaseOnlyOnTheIdleWindow) {
  const Action action = GetParam().action;
  switch (GetParam().state) {
    case State::kBoxOpen:
      // A tick that cannot read its figures holds the window with its box.
      WriteMeminfo("MemTotal: lots\n");
      WithActionInTheBox(Tick, std::chrono::milliseconds(100), [&] {
        WriteMeminfo(SmallMeminfo(2048));
        Do(action);
      });
      break;
    case State::kReleaseRunning:
      PutHost(Host::kMissing);
      WithActionInTheBox(Click, std::chrono::milliseconds(1200), [&] {
        PutHost(Host::kReal);
        Do(action);
      });
      break;
    case State::kIdle:
      acted_ = true;
      Do(action);
      window_test::RunEventLoop(100);  // a release blocks in here for its three seconds
      break;
  }
  EXPECT_EQ(releases_, GetParam().state == State::kIdle ? 1 : 0);
  EXPECT_FALSE(test_support::OpenErrorBoxText());
  EXPECT_FALSE(fs::exists("free.vbs"));
  EXPECT_TRUE(AllChildrenGone());
}

std::vector<ActionCase> EveryCase() {
  std::vector<ActionCase> cases;
  for (Action a : {Action::kEnter, Action::kSpace, Action::kMouse, Action::kAccessibleClick,
                   Action::kButtonClick})
    for (State s : {State::kBoxOpen, State::kReleaseRunning, State::kIdle}) cases.push_back({a, s});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, EveryUserAction, testing::ValuesIn(EveryCase()),
                         [](const auto& p) { return NameOf(p.param); });

}  // namespace
}  // namespace fault_test
