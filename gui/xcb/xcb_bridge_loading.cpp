// Finding, loading and starting the bridge plugin, once assistive technology
// is known to be on (the environment says so, or the session bus does, now or
// later) and the accessibility bus has answered the program's own client.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui/xcb/xcb_accessibility.h"
#include "gui/xcb/xcb_bridge.h"
#include "gui/xcb/xcb_event_loop.h"
#include "platform/executable_path.h"
#include "platform/linux/accessibility_status.h"
#include "platform/linux/script_host.h"

namespace xcbgui::accessibility {

namespace {

a11y::Bridge* bridge = nullptr;

// Beside the program in the build, beside the script host once installed,
// and only a file no other user may change, opened once: it is loaded from
// that descriptor.
platform::OwnFile Plugin() {
  const std::string installedHost = platform::kInstalledScriptHost;
  const std::string installed =
      installedHost.substr(0, installedHost.rfind('/') + 1) + a11y::kPluginFile;
  return platform::FindOwnFile(
      platform::OwnFileCandidates(platform::ExecutablePath(), a11y::kPluginFile, installed),
      "the accessibility bridge", platform::OwnFileKind::kLibrary);
}

void Refuse(const std::string& why) {
  std::fprintf(stderr, "varevir: no accessibility for screen readers: %s\n", why.c_str());
}

// `busAddress` is the accessibility bus just checked to answer: the bridge
// is handed it, so that it neither asks the session bus itself nor takes the
// root window's AT_SPI_BUS, which any X client may set, and its own blocking
// connection meets a bus that has just answered.
void Load(const std::string& busAddress) {
  if (bridge) return;
  setenv("AT_SPI_BUS_ADDRESS", busAddress.c_str(), 1);
  const platform::OwnFile found = Plugin();
  std::string error;
  if (void* plugin = platform::LoadOwnLibrary(found, error)) {
    if (auto start = reinterpret_cast<a11y::StartFunction>(dlsym(plugin, a11y::kStartSymbol)))
      bridge = start(Root(), error);
    else
      error = found.path + " has no " + a11y::kStartSymbol;
  }
  // The plugin stays loaded even when it fails: the types it may have given
  // GLib cannot be taken back.
  if (!bridge) return Refuse(error);
  Attach(*bridge);
  PassKeysTo(bridge);
  AddPollSource(bridge);
  AnswerDuringWaits(*bridge);
}

// Waits, in the loop's poll, on the session bus for assistive technology to be
// turned on, then on the accessibility bus to answer; then loads the bridge,
// or says in one line why it cannot.
class StatusSource : public PollSource {
 public:
  using State = platform::AccessibilityWatch::State;
  State Open(bool on) { return watch_.Open(on); }
  void Prepare(std::vector<pollfd>& fds, int& timeoutMs) override {
    if (!done_) watch_.Prepare(fds, timeoutMs);
  }
  void Dispatch(const pollfd* fds, size_t count) override {
    if (done_) return;
    const State state = watch_.Dispatch(fds, count);
    if (state == State::kWaiting) return;
    done_ = true;
    // Not from inside the loop's own walk over the sources.
    Post([this, state] {
      RemovePollSource(this);
      Finish(state);
      delete this;
    });
  }
  void Finish(State state) const {
    if (state == State::kReady) Load(watch_.Address());
    if (state == State::kFailed) Refuse(watch_.Fault());
  }

 private:
  platform::AccessibilityWatch watch_;
  bool done_ = false;
};

}  // namespace

void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  const platform::AccessibilityHint hint = platform::AccessibilityHintFromEnvironment();
  if (hint == platform::AccessibilityHint::kOff) return;
  auto* source = new StatusSource;
  const StatusSource::State state = source->Open(hint == platform::AccessibilityHint::kOn);
  if (state == StatusSource::State::kWaiting) return AddPollSource(source);
  source->Finish(state);
  delete source;
}

}  // namespace xcbgui::accessibility
