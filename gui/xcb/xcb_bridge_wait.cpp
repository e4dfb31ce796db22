// The bridge keeps answering while a release waits its three seconds: the
// window draws nothing and takes no key or click then, but a screen reader
// that has just been told the button is disabled and reads "Liberando N
// bytes " asks about it at once, and would otherwise hear nothing more until
// the wait is over.
#include "gui/xcb/xcb_bridge.h"
#include "platform/linux/sleep_service.h"

namespace xcbgui::accessibility {

namespace {

class BridgeDuringWaits : public platform::SleepService {
 public:
  explicit BridgeDuringWaits(a11y::Bridge& bridge) : bridge_(bridge) {}
  void Prepare(std::vector<pollfd>& fds, int& timeoutMs) override {
    bridge_.Prepare(fds, timeoutMs);
  }
  void Dispatch(const pollfd* fds, size_t count) override { bridge_.Dispatch(fds, count); }

 private:
  a11y::Bridge& bridge_;
};

}  // namespace

void AnswerDuringWaits(a11y::Bridge& bridge) {
  static BridgeDuringWaits served(bridge);
  platform::ServeWhileSleeping(&served);
}

}  // namespace xcbgui::accessibility
