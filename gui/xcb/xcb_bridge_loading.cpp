// Finding, loading and starting the bridge plugin, once assistive technology
// is known to be on: at once when the environment says so, otherwise when the
// session bus does, now or later.
#include <dlfcn.h>

#include <cstdio>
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

class BridgeSource : public PollSource {
 public:
  void Prepare(std::vector<pollfd>& fds, int& timeoutMs) override {
    bridge->Prepare(fds, timeoutMs);
  }
  void Dispatch(const pollfd* fds, size_t count) override { bridge->Dispatch(fds, count); }
};

// Beside the program in the build, beside the script host once installed,
// and only a file no other user may change.
platform::OwnFile Plugin() {
  const std::string installedHost = platform::kInstalledScriptHost;
  const std::string installed =
      installedHost.substr(0, installedHost.rfind('/') + 1) + a11y::kPluginFile;
  return platform::FindOwnFile(
      platform::OwnFileCandidates(platform::ExecutablePath(), a11y::kPluginFile, installed),
      "the accessibility bridge");
}

void Load() {
  if (bridge) return;
  const platform::OwnFile found = Plugin();
  const std::string& path = found.path;
  void* plugin = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::string error;
  if (path.empty()) {
    error = found.fault;
  } else if (!plugin) {
    error = dlerror();
  } else if (auto start =
                 reinterpret_cast<a11y::StartFunction>(dlsym(plugin, a11y::kStartSymbol))) {
    bridge = start(Root(), error);
  } else {
    error = path + " has no " + a11y::kStartSymbol;
  }
  // The plugin stays loaded even when it fails: the types it may have given
  // GLib cannot be taken back.
  if (!bridge) {
    std::fprintf(stderr, "varevir: no accessibility for screen readers: %s\n", error.c_str());
    return;
  }
  Attach(*bridge);
  PassKeysTo(bridge);
  AnswerDuringWaits(*bridge);
  static BridgeSource source;
  AddPollSource(&source);
}

// Waits on the session bus for assistive technology to be turned on.
class StatusSource : public PollSource {
 public:
  bool Open() { return watch_.Open(); }
  void Prepare(std::vector<pollfd>& fds, int&) override {
    if (watch_.IsOpen()) fds.push_back(watch_.Want());
  }
  void Dispatch(const pollfd* fds, size_t count) override {
    const bool on = count > 0 && watch_.Service(fds[0].revents);
    if (!on && watch_.IsOpen()) return;
    // Not from inside the loop's own walk over the sources.
    Post([this, on] {
      RemovePollSource(this);
      delete this;
      if (on) Load();
    });
  }

 private:
  platform::AccessibilityStatusWatch watch_;
};

}  // namespace

void Start() {
  static bool started = false;
  if (started) return;
  started = true;
  switch (platform::AccessibilityHintFromEnvironment()) {
    case platform::AccessibilityHint::kOff:
      return;
    case platform::AccessibilityHint::kOn:
      Load();
      return;
    case platform::AccessibilityHint::kAsk:
      break;
  }
  auto* watch = new StatusSource;
  if (!watch->Open()) {
    delete watch;
    return;
  }
  AddPollSource(watch);
}

}  // namespace xcbgui::accessibility
