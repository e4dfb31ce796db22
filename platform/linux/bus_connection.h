#pragma once
// A conversation with a D-Bus bus over a socket of the program's own, inside
// the program's poll loop: connected without blocking, the peer checked to be
// this user (or root), authenticated, and every buffer bounded. Any fault
// closes it, with the reason kept for whoever wants to say it.

#include <poll.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/linux/dbus_wire.h"

namespace platform {

class BusConnection {
 public:
  using Clock = std::chrono::steady_clock;
  // What may wait for the bus's answers: a connect, the authentication, the
  // messages sent before it.
  static constexpr size_t kMaxOutput = 4096;

  BusConnection() = default;
  ~BusConnection();
  BusConnection(const BusConnection&) = delete;
  BusConnection& operator=(const BusConnection&) = delete;

  // Starts connecting to the first unix address of `addresses` (a D-Bus
  // address list) that takes a connection, with `first` (messages) to go once
  // authenticated; false, with Fault() set, when none does. The connection and
  // the authentication must be done by `deadline`.
  bool Open(std::string_view addresses, Clock::time_point deadline, std::string_view first);
  bool IsOpen() const { return fd_ >= 0; }
  bool Authenticated() const { return state_ == State::kRunning; }
  // The one address connected to.
  const std::string& Address() const { return address_; }
  const std::string& Fault() const { return fault_; }

  // A time by which something must happen, or no limit (time_point::max()).
  void SetDeadline(Clock::time_point deadline) { deadline_ = deadline; }
  // Queues `bytes`; more than kMaxOutput waiting closes the connection.
  void Send(std::string_view bytes);
  // What to wait for in poll, and for how long at most.
  pollfd Want() const;
  int TimeoutMs(Clock::time_point now) const;
  // Handles what poll found (and the time): reads, hands each message read to
  // `handle`, writes.
  void Service(short revents, Clock::time_point now,
               const std::function<void(const dbus::Message&)>& handle);
  void Close(std::string fault);

 private:
  enum class State { kClosed, kConnecting, kAuthenticating, kRunning };
  bool TryConnect();
  void Connected();
  void Flush();
  void Read(const std::function<void(const dbus::Message&)>& handle);

  int fd_ = -1;
  State state_ = State::kClosed;
  std::string address_, path_, fault_, in_, out_, first_;
  bool abstract_ = false;
  Clock::time_point deadline_ = Clock::time_point::max();
  Clock::time_point retry_ = Clock::time_point::max();
};

// The session bus's addresses: DBUS_SESSION_BUS_ADDRESS, or the per-user bus
// at $XDG_RUNTIME_DIR/bus; empty when neither is set.
std::string SessionBusAddress();

}  // namespace platform
