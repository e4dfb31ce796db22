#pragma once
// Whether assistive technology (a screen reader, a magnifier) is on, as the
// desktop says it: in the environment it sets, or in org.a11y.Status on the
// session bus, the flag every toolkit follows. The bus is asked over the
// program's own socket, in the few lines of D-Bus this needs, so that no
// D-Bus library is loaded while nothing asks for the window's accessibility.

#include <poll.h>

#include <string>

namespace platform {

enum class AccessibilityHint {
  kOff,  // NO_AT_BRIDGE=1: the user wants no toolkit to offer accessibility
  kOn,   // GTK_MODULES names gail or atk-bridge, or ACCESSIBILITY_ENABLED=1
  kAsk,  // the environment does not say: ask the session bus
};
AccessibilityHint AccessibilityHintFromEnvironment();

// A connection to the session bus that asks org.a11y.Bus for IsEnabled and
// ScreenReaderEnabled, and keeps listening for them to change, and for the
// accessibility bus to start later. It never starts that bus itself.
class AccessibilityStatusWatch {
 public:
  AccessibilityStatusWatch() = default;
  ~AccessibilityStatusWatch();
  AccessibilityStatusWatch(const AccessibilityStatusWatch&) = delete;
  AccessibilityStatusWatch& operator=(const AccessibilityStatusWatch&) = delete;

  // Connects and sends the question; false when there is no session bus.
  bool Open();
  // What to wait for in the program's poll.
  pollfd Want() const;
  // Handles what poll() found; returns true once either flag has been seen
  // true. A broken connection is closed and stays quiet.
  bool Service(short revents);
  bool IsOpen() const { return fd_ >= 0; }

 private:
  void Close();
  void Send(const std::string& bytes);
  bool HandleMessages();
  void AskStatus();

  int fd_ = -1;
  bool authenticated_ = false;
  unsigned serial_ = 0;
  unsigned statusSerial_ = 0;  // the latest question's serial
  std::string in_, out_;
};

}  // namespace platform
