// A request to end the program (SIGTERM, SIGINT, SIGHUP) while a hold lives:
// it is held, it cuts the wait short, and when the hold ends the clean-up runs
// and the program ends as the request asked. Each case runs in a child, whose
// end the test sees.
#include "platform/termination.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/sleep.h"
#include "tests/support/emulator.h"

namespace {

using testing::HasSubstr;
using testing::Not;

void SayCleanedUp() { std::fputs("cleaned up\n", stderr); }

enum class When { kBeforeTheWait, kDuringTheWait };

// Sends `signal` to this process after `milliseconds`, from a timer of the
// kernel's, while the caller sleeps.
void SignalLater(int signal, int milliseconds) {
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = signal;
  timer_t timer;
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) _exit(10);
  const itimerspec once{{0, 0}, {milliseconds / 1000, (milliseconds % 1000) * 1000000L}};
  if (timer_settime(timer, 0, &once, nullptr) != 0) _exit(11);
}

// SIGQUIT's default leaves a core file where the test runs.
void NoCoreFiles() {
  const rlimit none{0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

// A release's shape: the request comes before or during a wait far longer
// than the test's patience. The hold's end never returns.
[[noreturn]] void RequestDuringAHold(int signal, When when) {
  NoCoreFiles();
  {
    platform::TerminationHold hold(SayCleanedUp);
    if (when == When::kBeforeTheWait) {
      raise(signal);
      if (!platform::TerminationRequested()) _exit(1);
      std::fputs("held\n", stderr);
    } else {
      SignalLater(signal, 100);
    }
    const auto started = std::chrono::steady_clock::now();
    platform::SleepMilliseconds(60000);
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(30)) _exit(2);
    std::fputs("the wait was cut short\n", stderr);
  }
  _exit(3);
}

// Why the error output of a program ended by this signal cannot be compared
// here, or "": qemu-user writes a line of its own to it when its program ends
// by a signal that dumps core.
std::string CoreLineAdded(int signal) {
  if (signal != SIGQUIT) return "";
  return test_support::EmulatorCannot(
      "which adds its own line to the error output of a program "
      "ended by SIGQUIT");
}

struct Request {
  const char* name;
  int signal;
  When when;
};

void PrintTo(const Request& r, std::ostream* os) { *os << r.name; }

class HeldRequestTest : public testing::TestWithParam<Request> {};

TEST_P(HeldRequestTest, CutsTheWaitShortThenCleansUpAndEndsWithThatSignal) {
  const Request& r = GetParam();
  if (const std::string why = CoreLineAdded(r.signal); !why.empty()) GTEST_SKIP() << why;
  const std::string said = r.when == When::kBeforeTheWait
                               ? "held\nthe wait was cut short\ncleaned up\n"
                               : "the wait was cut short\ncleaned up\n";
  EXPECT_EXIT(RequestDuringAHold(r.signal, r.when), testing::KilledBySignal(r.signal),
              testing::StrEq(said));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, HeldRequestTest,
    testing::Values(Request{"TermBeforeTheWait", SIGTERM, When::kBeforeTheWait},
                    Request{"IntBeforeTheWait", SIGINT, When::kBeforeTheWait},
                    Request{"HupBeforeTheWait", SIGHUP, When::kBeforeTheWait},
                    Request{"TermDuringTheWait", SIGTERM, When::kDuringTheWait},
                    Request{"IntDuringTheWait", SIGINT, When::kDuringTheWait},
                    Request{"HupDuringTheWait", SIGHUP, When::kDuringTheWait},
                    Request{"QuitDuringTheWait", SIGQUIT, When::kDuringTheWait},
                    Request{"Usr1BeforeTheWait", SIGUSR1, When::kBeforeTheWait},
                    Request{"AlrmDuringTheWait", SIGALRM, When::kDuringTheWait}),
    [](const auto& p) { return std::string(p.param.name); });

// Outside a hold nothing is held: the request ends the program at once.
[[noreturn]] void RequestAfterAHold(int signal) {
  { platform::TerminationHold hold(SayCleanedUp); }
  raise(signal);
  _exit(1);
}

TEST(TerminationHold, AfterItEndsARequestEndsTheProgramAtOnceAsBefore) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    EXPECT_EXIT(RequestAfterAHold(signal), testing::KilledBySignal(signal),
                Not(HasSubstr("cleaned up")))
        << strsignal(signal);
}

// Started with SIGHUP ignored (nohup), the program keeps ignoring it.
[[noreturn]] void IgnoredRequestDuringAHold() {
  signal(SIGHUP, SIG_IGN);
  {
    platform::TerminationHold hold(SayCleanedUp);
    raise(SIGHUP);
    if (platform::TerminationRequested()) _exit(1);
  }
  raise(SIGHUP);
  _exit(0);
}

TEST(TerminationHold, AnIgnoredRequestStaysIgnored) {
  EXPECT_EXIT(IgnoredRequestDuringAHold(), testing::ExitedWithCode(0),
              Not(HasSubstr("cleaned up")));
}

// An error box opened during a release runs a loop that waits for the user:
// a request held meanwhile ends the program from there, cleaned up.
[[noreturn]] void RequestWhileALoopWaits(int signal) {
  NoCoreFiles();
  platform::TerminationHold hold(SayCleanedUp);
  platform::EndIfTerminationRequested();
  std::fputs("nothing held yet\n", stderr);
  raise(signal);
  platform::EndIfTerminationRequested();
  _exit(1);
}

TEST(TerminationHold, ALoopWaitingForTheUserEndsAHeldRequestAtOnce) {
  std::string unchecked;
  for (int signal : {SIGTERM, SIGQUIT, SIGUSR2}) {
    if (const std::string why = CoreLineAdded(signal); !why.empty()) {
      unchecked = why;
      continue;
    }
    EXPECT_EXIT(RequestWhileALoopWaits(signal), testing::KilledBySignal(signal),
                testing::StrEq("nothing held yet\ncleaned up\n"))
        << strsignal(signal);
  }
  if (!unchecked.empty()) GTEST_SKIP() << "SIGQUIT unchecked: " << unchecked;
}

void PlainHandler(int) {}
void HandlerWithInfo(int, siginfo_t*, void*) {}

// The actions the signals had before a hold, of every kind: a handler with
// flags and a mask, one that takes the signal's information, a default, at
// both ends of the fixed and of the real-time signals.
struct ActionCase {
  const char* name;
  int signal;
  bool withInfo;
  int flags;
  std::vector<int> masked;
};

void PrintTo(const ActionCase& c, std::ostream* os) { *os << c.name; }

class ActionAfterAHoldTest : public testing::TestWithParam<ActionCase> {};

TEST_P(ActionAfterAHoldTest, IsTheOneBeforeIt) {
  const ActionCase& c = GetParam();
  struct sigaction mine {};
  mine.sa_flags = c.flags;
  if (c.withInfo)
    mine.sa_sigaction = HandlerWithInfo;
  else if (!c.masked.empty() || c.flags != 0)
    mine.sa_handler = PlainHandler;
  else
    mine.sa_handler = SIG_DFL;
  sigemptyset(&mine.sa_mask);
  for (int s : c.masked) sigaddset(&mine.sa_mask, s);
  struct sigaction original {};
  ASSERT_EQ(sigaction(c.signal, &mine, &original), 0);
  { platform::TerminationHold hold(SayCleanedUp); }
  struct sigaction after {};
  sigaction(c.signal, nullptr, &after);
  sigaction(c.signal, &original, nullptr);

  // The C library adds its own return path to the actions it sets, where the
  // kernel wants one: the kernel's SA_RESTORER, which no header exposes.
  constexpr int kRestorer = 0x04000000;
  EXPECT_EQ(after.sa_flags & ~kRestorer, c.flags);
  if (c.withInfo)
    EXPECT_EQ(after.sa_sigaction, HandlerWithInfo);
  else
    EXPECT_EQ(after.sa_handler, mine.sa_handler);
  for (int s = 1; s < NSIG; ++s)
    EXPECT_EQ(sigismember(&after.sa_mask, s), sigismember(&mine.sa_mask, s)) << "signal " << s;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, ActionAfterAHoldTest,
    testing::Values(
        ActionCase{"FirstFixedWithMask", SIGHUP, false, SA_RESTART, {SIGINT, SIGUSR1, SIGRTMAX}},
        ActionCase{"LastFixedWithInfo", SIGPWR, true, SA_SIGINFO | SA_NODEFER, {SIGTERM}},
        ActionCase{"DefaultAction", SIGTERM, false, 0, {}},
        ActionCase{"FirstRealTime", SIGRTMIN, true, SA_SIGINFO | SA_RESTART, {1, SIGRTMIN}},
        ActionCase{"LastRealTime", SIGRTMAX, false, SA_ONSTACK, {SIGRTMAX, SIGRTMAX - 1}}),
    [](const auto& p) { return std::string(p.param.name); });

// The program ends for its own reasons (its display is gone): the clean-up
// runs once, and only while a hold lives.
[[noreturn]] void ExitWithAndWithoutAHold() {
  platform::CleanUpBeforeExit();
  {
    platform::TerminationHold hold(SayCleanedUp);
    platform::CleanUpBeforeExit();
    platform::CleanUpBeforeExit();
  }
  platform::CleanUpBeforeExit();
  _exit(0);
}

TEST(TerminationHold, CleanUpBeforeExitRunsTheHoldsCleanUpOnce) {
  EXPECT_EXIT(ExitWithAndWithoutAHold(), testing::ExitedWithCode(0),
              testing::StrEq("cleaned up\n"));
}

// Without a request the wait lasts as long as asked.
TEST(TerminationHold, WithoutARequestTheWaitLastsItsTime) {
  platform::TerminationHold hold(SayCleanedUp);
  const auto started = std::chrono::steady_clock::now();
  platform::SleepMilliseconds(200);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  EXPECT_FALSE(platform::TerminationRequested());
}

}  // namespace
