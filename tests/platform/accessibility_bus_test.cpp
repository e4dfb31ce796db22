// The watch against fake buses over real sockets: buses that do not take the
// connection, do not end a line, flood it while not reading, belong to
// another user, or never answer. Whatever they do, the watch never blocks,
// never grows, and ends as if no assistive technology were on, with the
// reason kept for the one line the program prints. Each watch runs in a
// child of its own, which is killed when it hangs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "platform/linux/accessibility_status.h"
#include "tests/platform/dbus_message_builder.h"
#include "tests/support/files.h"

namespace {

namespace dbus = platform::dbus;
using platform::AccessibilityWatch;
using State = AccessibilityWatch::State;
using Clock = std::chrono::steady_clock;

constexpr uid_t kOtherUser = 1500;
const std::string kGuid = "OK 0123456789abcdef0123456789abcdef\r\n";

int Listen(const std::string& path, int backlog) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

// The client's side as a bus reads it: the authentication, then messages.
class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) {}
  // Reads until the client's BEGIN; false if it never comes.
  bool Authenticated() {
    while (in_.find("BEGIN\r\n") == std::string::npos)
      if (!More()) return false;
    in_.erase(0, in_.find("BEGIN\r\n") + 7);
    return true;
  }
  size_t Buffered() const { return in_.size(); }
  // The next method call, copied out of the stream; member "" when it ended.
  struct Call {
    std::string member, destination;
    uint32_t serial = 0;
  };
  Call Next() {
    for (;;) {
      const dbus::MessageRead read = dbus::ReadMessage(in_);
      if (read.status == dbus::Status::kDone) {
        Call call{std::string(read.message.member), std::string(read.message.destination),
                  read.message.serial};
        in_.erase(0, read.used);
        return call;
      }
      if (read.status == dbus::Status::kBad || !More()) return {};
    }
  }

 private:
  bool More() {
    char buffer[4096];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    in_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  int fd_;
  std::string in_;
};

std::string ReplyString(uint32_t serial, const std::string& sender, const std::string& value) {
  return dbus_test::Message(dbus_test::Reply(serial, sender, "s"),
                            dbus_test::Strings(false, {value}));
}

// The bus's error for a call to a name nobody owns and nothing can start.
std::string ServiceUnknown(uint32_t serial) {
  dbus_test::Header h = dbus_test::Reply(serial, "org.freedesktop.DBus", "s");
  h.type = dbus::kError;
  h.fields.push_back({dbus_test::kErrorName, "s", "org.freedesktop.DBus.Error.ServiceUnknown"});
  return dbus_test::Message(h, dbus_test::Strings(false, {"not provided by any .service files"}));
}

// An accessibility bus as a real one answers: Hello from the bus, and the
// ping to the registry, from the registry, unless `registry` is false.
void AnswerAsAnAccessibilityBus(int fd, bool registry) {
  Peer peer(fd);
  if (!peer.Authenticated()) return;
  SendAll(fd, kGuid);
  for (auto call = peer.Next(); !call.member.empty(); call = peer.Next()) {
    if (call.member == "Hello")
      SendAll(fd, ReplyString(call.serial, "org.freedesktop.DBus", ":1.1"));
    if (call.member == "Ping")
      SendAll(fd, registry ? dbus_test::Message(dbus_test::Reply(call.serial, ":1.0", ""), "")
                           : ServiceUnknown(call.serial));
  }
}

// A bus at `path` that takes one connection and does `talk` on it, on a
// thread of the test's, until the test ends.
class FakeBus {
 public:
  FakeBus(std::string path, std::function<void(int)> talk, int backlog = 8)
      : path_(std::move(path)), listener_(Listen(path_, backlog)) {
    if (talk)
      thread_ = std::thread([this, talk] {
        pollfd p{listener_, POLLIN, 0};
        while (!stop_ && poll(&p, 1, 50) == 0) {
        }
        if (stop_) return;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        talk(fd);
        close(fd);
      });
  }
  ~FakeBus() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  std::string Address() const { return "unix:path=" + path_; }
  int Listener() const { return listener_; }
  std::atomic<bool> stop_{false};

 private:
  std::string path_;
  int listener_;
  std::thread thread_;
};

// What a watch came to in its child: its state, its fault, and whether the
// child answered at all.
struct Outcome {
  bool hung = true;
  State state = State::kWaiting;
  std::string fault, address;
};

// Runs a watch in a child with `environment` set, through poll as the
// program's loop does, until it ends or `seconds` pass; a child that does not
// report within `seconds` + 5 is killed and said to have hung.
Outcome Watch(const std::vector<std::pair<const char*, std::string>>& environment, bool on,
              double seconds) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "AT_SPI_BUS_ADDRESS"})
      unsetenv(name);
    for (const auto& [name, value] : environment) setenv(name, value.c_str(), 1);
    AccessibilityWatch watch(std::chrono::milliseconds(500));
    State state = watch.Open(on);
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (state == State::kWaiting && Clock::now() < until) {
      std::vector<pollfd> fds;
      int timeout = 50;
      watch.Prepare(fds, timeout);
      poll(fds.data(), fds.size(), timeout);
      state = watch.Dispatch(fds.data(), fds.size());
    }
    const std::string report = std::to_string(static_cast<int>(state)) + "\n" + watch.Fault() +
                               "\n" + watch.Address() + "\n";
    (void)!write(pipeFds[1], report.data(), report.size());
    _exit(0);
  }
  close(pipeFds[1]);
  Outcome outcome;
  std::string report;
  pollfd p{pipeFds[0], POLLIN, 0};
  const auto until = Clock::now() + std::chrono::duration<double>(seconds + 5);
  char buffer[512];
  while (Clock::now() < until && poll(&p, 1, 100) >= 0) {
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    report.append(buffer, static_cast<size_t>(n));
  }
  close(pipeFds[0]);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  const size_t first = report.find('\n'), second = report.find('\n', first + 1);
  if (first == std::string::npos || second == std::string::npos) {
    ADD_FAILURE() << "report: " << report;
    return outcome;
  }
  outcome.hung = false;
  outcome.state = static_cast<State>(std::stoi(report.substr(0, first)));
  outcome.fault = report.substr(first + 1, second - first - 1);
  outcome.address = report.substr(second + 1, report.find('\n', second + 1) - second - 1);
  return outcome;
}

class AccessibilityBusTest : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return (dir_.Path() / name).string(); }
  test_support::ScratchDirectory dir_{"varevir-bus"};
};

// Buses that misbehave, one shape: where the bus is, how it behaves, whether
// the environment says assistive technology is on; what the watch comes to.
struct BadBus {
  const char* name;
  const char* variable;  // where its address is given
  bool on;
  void (*talk)(int fd);  // nullptr: it never takes the connection
  State state;
  const char* fault;  // a part of the reason kept
};

void PrintTo(const BadBus& c, std::ostream* os) { *os << c.name; }

class BadBusTest : public AccessibilityBusTest, public testing::WithParamInterface<BadBus> {};

TEST_P(BadBusTest, EndsTheWatchAsIfNoAssistiveTechnologyWereOn) {
  const BadBus& c = GetParam();
  FakeBus bus(Path("bus"), c.talk ? std::function<void(int)>(c.talk) : nullptr, 0);
  // A bus that never takes a connection, with its listen queue full.
  std::vector<int> queued;
  if (!c.talk)
    for (int i = 0; i < 64; ++i) {
      const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      sockaddr_un sa{};
      sa.sun_family = AF_UNIX;
      std::strncpy(sa.sun_path, Path("bus").c_str(), sizeof sa.sun_path - 1);
      const int r = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      queued.push_back(fd);
      if (r != 0) break;
    }
  const Outcome outcome = Watch({{c.variable, bus.Address()}}, c.on, 3);
  for (const int fd : queued) close(fd);
  ASSERT_FALSE(outcome.hung) << "the watch blocked";
  EXPECT_EQ(outcome.state, c.state);
  EXPECT_NE(outcome.fault.find(c.fault), std::string::npos) << outcome.fault;
}

INSTANTIATE_TEST_SUITE_P(
    Buses, BadBusTest,
    testing::Values(BadBus{"listen_queue_full", "DBUS_SESSION_BUS_ADDRESS", false, nullptr,
                           State::kOff, "did not take the connection in time"},
                    BadBus{"listen_queue_full_on", "DBUS_SESSION_BUS_ADDRESS", true, nullptr,
                           State::kFailed, "did not take the connection in time"},
                    BadBus{"accessibility_bus_queue_full", "AT_SPI_BUS_ADDRESS", true, nullptr,
                           State::kFailed, "the accessibility bus"},
                    BadBus{"auth_line_without_end", "DBUS_SESSION_BUS_ADDRESS", true,
                           [](int fd) {
                             const std::string as(4096, 'A');
                             for (int i = 0; i < 25000; ++i)
                               SendAll(fd, as);  // 100 MB, if it were read
                           },
                           State::kFailed, "refused the credentials"},
                    BadBus{"auth_refused", "DBUS_SESSION_BUS_ADDRESS", true,
                           [](int fd) {
                             Peer(fd).Authenticated();
                             SendAll(fd, "REJECTED EXTERNAL\r\n");
                           },
                           State::kFailed, "refused the credentials"},
                    BadBus{"stalled_session_bus_on", "DBUS_SESSION_BUS_ADDRESS", true,
                           [](int fd) {
                             Peer(fd).Authenticated();
                             sleep(1);
                           },
                           State::kFailed, "in time"},
                    BadBus{"session_bus_silent_after_auth_on", "DBUS_SESSION_BUS_ADDRESS", true,
                           [](int fd) {
                             Peer(fd).Authenticated();
                             SendAll(fd, kGuid);
                             sleep(1);
                           },
                           State::kFailed, "did not answer in time"},
                    BadBus{"stalled_accessibility_bus", "AT_SPI_BUS_ADDRESS", true,
                           [](int fd) {
                             Peer(fd).Authenticated();
                             SendAll(fd, kGuid);
                             sleep(1);
                           },
                           State::kFailed, "the accessibility bus"},
                    BadBus{"hello_refused", "AT_SPI_BUS_ADDRESS", true,
                           [](int fd) {
                             Peer peer(fd);
                             peer.Authenticated();
                             SendAll(fd, kGuid);
                             const auto hello = peer.Next();
                             SendAll(fd, ReplyString(hello.serial, ":1.1", "x").replace(0, 1, "X"));
                             sleep(1);
                           },
                           State::kFailed, "broken message"},
                    BadBus{"session_bus_closes", "DBUS_SESSION_BUS_ADDRESS", false,
                           [](int fd) { Peer(fd).Authenticated(); }, State::kOff, "closed"},
                    // A plain bus given as the accessibility bus: it answers
                    // Hello, but no registry is behind it.
                    BadBus{"no_registry", "AT_SPI_BUS_ADDRESS", true,
                           [](int fd) { AnswerAsAnAccessibilityBus(fd, false); }, State::kFailed,
                           "has no accessibility registry "
                           "(org.freedesktop.DBus.Error.ServiceUnknown)"}),
    [](const testing::TestParamInfo<BadBus>& p) { return std::string(p.param.name); });

// A bus that floods NameOwnerChanged of org.a11y.Bus while it reads nothing:
// the watch sends nothing more than its opening, however long it lasts.
TEST_F(AccessibilityBusTest, AFloodWhileTheBusDoesNotReadSendsNothingMore) {
  std::atomic<size_t> received{0};
  FakeBus bus(Path("bus"), [&received](int fd) {
    Peer peer(fd);
    peer.Authenticated();
    received += peer.Buffered();
    SendAll(fd, kGuid);
    std::string flood;
    for (int i = 0; i < 200; ++i)
      flood += dbus_test::Message(
          dbus_test::Signal("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                            "NameOwnerChanged", "sss"),
          dbus_test::Strings(false, {"org.a11y.Bus", "", ":1." + std::to_string(i)}));
    const auto until = Clock::now() + std::chrono::milliseconds(1500);
    while (Clock::now() < until) SendAll(fd, flood);
    // Now what the watch sent, all of it.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    char buffer[65536];
    for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;)
      received += static_cast<size_t>(n);
  });
  const Outcome outcome = Watch({{"DBUS_SESSION_BUS_ADDRESS", bus.Address()}}, false, 1);
  ASSERT_FALSE(outcome.hung);
  EXPECT_EQ(outcome.state, State::kWaiting) << outcome.fault;
  bus.stop_ = true;
  // The opening (authentication, Hello, two match rules, one question) and
  // nothing for the flood.
  EXPECT_GT(received.load(), 0u);
  EXPECT_LT(received.load(), platform::BusConnection::kMaxOutput);
}

// With no descriptor left for a socket, the reason is that, not the address.
TEST_F(AccessibilityBusTest, NoDescriptorLeftForTheSocketIsSaidSo) {
  FakeBus bus(Path("bus"), nullptr);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  const int lowest = dup(0);
  ASSERT_GE(lowest, 0);
  close(lowest);
  rlimit none = old;
  none.rlim_cur = static_cast<rlim_t>(lowest);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  platform::BusConnection connection;
  const bool opened = connection.Open(bus.Address(), Clock::now() + std::chrono::seconds(1), {});
  setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_FALSE(opened);
  EXPECT_EQ(connection.Fault(), "cannot make a socket: Too many open files");
}

// A bus that answers as at-spi2-core's does, with a screen reader on: the
// watch learns the accessibility bus's address (or takes the one the
// environment gives, as toolkits do) and sees that bus and its registry
// answer.
class AnsweringBusTest : public AccessibilityBusTest, public testing::WithParamInterface<bool> {};

TEST_P(AnsweringBusTest, FindsTheAccessibilityBusAndSeesItAnswer) {
  const bool given = GetParam();
  auto answersHello = [](int fd) { AnswerAsAnAccessibilityBus(fd, true); };
  FakeBus named(Path("named"), answersHello), environment(Path("environment"), answersHello);
  const std::string address = named.Address();
  std::atomic<bool> addressAsked{false};
  FakeBus session(Path("session"), [address, &addressAsked](int fd) {
    Peer peer(fd);
    if (!peer.Authenticated()) return;
    SendAll(fd, kGuid);
    for (auto call = peer.Next(); !call.member.empty(); call = peer.Next()) {
      if (call.member == "Hello" || call.member == "GetNameOwner")
        SendAll(fd, ReplyString(call.serial, "org.freedesktop.DBus", ":1.4"));
      if (call.member == "GetAll")
        SendAll(fd, dbus_test::Message(dbus_test::Reply(call.serial, ":1.4", "a{sv}"),
                                       dbus_test::Flags(false, {{"ScreenReaderEnabled", true}})));
      if (call.member == "GetAddress") {
        addressAsked = true;
        SendAll(fd, ReplyString(call.serial, ":1.4", address));
      }
    }
  });
  std::vector<std::pair<const char*, std::string>> variables{
      {"DBUS_SESSION_BUS_ADDRESS", session.Address()}};
  if (given) variables.emplace_back("AT_SPI_BUS_ADDRESS", environment.Address());
  const Outcome outcome = Watch(variables, false, 3);
  ASSERT_FALSE(outcome.hung);
  EXPECT_EQ(outcome.state, State::kReady) << outcome.fault;
  EXPECT_EQ(outcome.address, given ? environment.Address() : address);
  EXPECT_EQ(addressAsked.load(), !given);
}

INSTANTIATE_TEST_SUITE_P(Addresses, AnsweringBusTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) {
                           return std::string(p.param ? "from_the_environment"
                                                      : "from_the_session_bus");
                         });

// A bus socket made by another user, given in the environment or found in
// $XDG_RUNTIME_DIR: the watch hears nothing from it, though it answers.
struct ForeignBus {
  const char* name;
  const char* variable;
};

void PrintTo(const ForeignBus& c, std::ostream* os) { *os << c.name; }

class ForeignBusTest : public AccessibilityBusTest,
                       public testing::WithParamInterface<ForeignBus> {};

TEST_P(ForeignBusTest, IsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as another user";
  chmod(dir_.Path().c_str(), 0777);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const std::string path = Path("bus");
  const pid_t owner = fork();
  if (owner == 0) {
    if (setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
        setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
      _exit(100);
    const int listener = Listen(path, 8);
    (void)!write(ready[1], "x", 1);
    for (;;) {
      const int fd = accept(listener, nullptr, nullptr);
      if (fd < 0) _exit(0);
      Peer(fd).Authenticated();
      SendAll(fd, kGuid);
      close(fd);
    }
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  close(ready[0]);
  close(ready[1]);
  const std::string value = std::string(GetParam().variable) == "XDG_RUNTIME_DIR"
                                ? dir_.Path().string()
                                : "unix:path=" + path;
  const Outcome outcome = Watch({{GetParam().variable, value}}, true, 3);
  kill(owner, SIGKILL);
  waitpid(owner, nullptr, 0);
  ASSERT_FALSE(outcome.hung);
  EXPECT_EQ(outcome.state, State::kFailed);
  EXPECT_NE(outcome.fault.find("belongs to another user"), std::string::npos) << outcome.fault;
}

INSTANTIATE_TEST_SUITE_P(Places, ForeignBusTest,
                         testing::Values(ForeignBus{"session_address", "DBUS_SESSION_BUS_ADDRESS"},
                                         ForeignBus{"runtime_directory", "XDG_RUNTIME_DIR"},
                                         ForeignBus{"accessibility_address", "AT_SPI_BUS_ADDRESS"}),
                         [](const testing::TestParamInfo<ForeignBus>& p) {
                           return std::string(p.param.name);
                         });

}  // namespace
