#pragma once
// Whether assistive technology (a screen reader, a magnifier) is on, as the
// desktop says it: in the environment it sets, or in org.a11y.Status on the
// session bus, the flag every toolkit follows; and where the accessibility
// bus is, checked to answer, before the bridge is handed it. The buses are
// asked over the program's own sockets, in the few lines of D-Bus this needs,
// so that no D-Bus library is loaded while nothing asks for the window's
// accessibility, and nothing a bus does can block the program's one thread.

#include <poll.h>

#include <string>
#include <vector>

#include "platform/linux/bus_connection.h"
#include "platform/linux/dbus_wire.h"

namespace platform {

enum class AccessibilityHint {
  kOff,  // NO_AT_BRIDGE=1: the user wants no toolkit to offer accessibility
  kOn,   // GTK_MODULES names gail or atk-bridge, or ACCESSIBILITY_ENABLED=1
  kAsk,  // the environment does not say: ask the session bus
};
AccessibilityHint AccessibilityHintFromEnvironment();

// The conversation with the session bus, message by message, without the
// socket: the questions to ask and what the answers mean. One question is
// in flight at a time; signals count only from the bus itself (for the owner
// of org.a11y.Bus) and from that owner (for its status), on their own paths
// and interfaces.
class StatusConversation {
 public:
  // `on`: the environment already says assistive technology is on, so the
  // accessibility bus's address is asked for at once. `addressGiven`: the
  // environment names the accessibility bus, so its address is never asked.
  explicit StatusConversation(bool on, bool addressGiven = false)
      : wantAddress_(on && !addressGiven), on_(on), addressGiven_(addressGiven) {}
  // What goes once connected: Hello, the two match rules, the first question.
  std::string Opening();
  // Takes one message; returns what to send in answer (often nothing).
  std::string Receive(const dbus::Message& m);

  // Assistive technology has been said to be on.
  bool On() const { return on_; }
  // The accessibility bus's address, once known; or why it cannot be.
  const std::string& Address() const { return address_; }
  const std::string& Fault() const { return fault_; }

 private:
  enum class Question { kNone, kOwner, kStatus, kAddress };
  std::string Ask();
  std::string Call(Question question, std::string_view destination, std::string_view path,
                   std::string_view interface, std::string_view member,
                   std::initializer_list<std::string_view> strings, uint8_t flags);
  void Answered(const dbus::Message& m);
  void TurnedOn();

  bool wantAddress_;
  bool on_;
  bool addressGiven_;
  bool ownerKnown_ = false;
  bool needStatus_ = false;  // a new owner's flags are not known yet
  Question asked_ = Question::kNone;
  uint32_t serial_ = 0, askedSerial_ = 0;
  std::string owner_;  // the unique name owning org.a11y.Bus, empty if none
  std::string address_, fault_;
};

// The accessibility bus's address for the bridge: learned from the session
// bus (or taken from AT_SPI_BUS_ADDRESS), then checked to take a connection
// from this user, answer Hello and have the registry answer, all inside the
// program's poll loop.
class AccessibilityWatch {
 public:
  using Clock = BusConnection::Clock;
  // How long a bus may take to take the connection and authenticate, and
  // then to answer the address or the Hello asked of it.
  static constexpr auto kAnswerTime = std::chrono::milliseconds(5000);
  explicit AccessibilityWatch(std::chrono::milliseconds answerTime = kAnswerTime)
      : answerTime_(answerTime) {}

  enum class State {
    kWaiting,  // listening: nothing says assistive technology is on yet
    kReady,    // Address() answers: hand it to the bridge
    kOff,      // no session bus, or one gone: as if no assistive technology
    kFailed,   // assistive technology is on but its bus cannot be had: Fault()
  };

  // `on`: the environment says assistive technology is on. kOff at once
  // when there is nothing to ask.
  State Open(bool on);
  void Prepare(std::vector<pollfd>& fds, int& timeoutMs);
  // Takes what poll found for the descriptors Prepare added.
  State Dispatch(const pollfd* fds, size_t count);
  const std::string& Address() const { return address_; }
  const std::string& Fault() const { return fault_; }

 private:
  State StartCheck(const std::string& address);
  State Verdict();

  enum class Phase { kSession, kCheck, kDone };
  std::chrono::milliseconds answerTime_;
  Phase phase_ = Phase::kDone;
  bool on_ = false;
  StatusConversation conversation_{false};
  BusConnection connection_;
  uint32_t helloSerial_ = 0;
  bool helloAnswered_ = false;
  bool registryAnswered_ = false;
  std::string given_;  // AT_SPI_BUS_ADDRESS
  std::string address_, fault_;
};

}  // namespace platform
