// While a release waits its three seconds the window draws nothing and takes
// no key or click, but assistive technology is not blocked with it: the
// bridge keeps answering (a screen reader that has just heard the button
// turn disabled asks about it at once), and each key pressed meanwhile goes
// to it as it comes, so that a where-am-I is answered within the wait. The
// keys it leaves, and every other event, wait for the window in order, as a
// blocked window's input waits in the display's queue.
#include "gui/xcb/xcb_bridge.h"
#include "gui/xcb/xcb_connection.h"
#include "gui/xcb/xcb_event_loop.h"
#include "platform/linux/sleep_service.h"

namespace xcbgui::accessibility {

namespace {

class DuringWaits final : public platform::PollSource {
 public:
  void Prepare(std::vector<pollfd>& fds, int& timeoutMs) override {
    // Events the connection has read already leave its socket quiet. A lost
    // connection, or a full list of kept events, is left to the loop after
    // the wait, not polled in a spin.
    const bool room = ReadDuringBlockingWait();
    const bool lost = xcb_connection_has_error(X().c);
    fds.push_back({lost || !room ? -1 : xcb_get_file_descriptor(X().c), POLLIN, 0});
    bridge->Prepare(fds, timeoutMs);
  }
  void Dispatch(const pollfd* fds, size_t count) override {
    if (count == 0) return;
    bridge->Dispatch(fds + 1, count - 1);
    ReadDuringBlockingWait();
  }

  a11y::Bridge* bridge = nullptr;
};

DuringWaits duringWaits;

}  // namespace

void AnswerDuringWaits(a11y::Bridge& bridge) {
  duringWaits.bridge = &bridge;
  platform::ServeWhileSleeping(&duringWaits);
}

}  // namespace xcbgui::accessibility
