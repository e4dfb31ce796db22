#include "platform/termination.h"

#include <pthread.h>
#include <signal.h>

#include <iterator>

#include "platform/linux/termination_signals.h"

namespace platform {

namespace {

constexpr size_t kCount = std::size(kTerminationSignals);

// The signal held, or 0. The handler does nothing else: whatever the program
// was doing when it came carries on, and the hold's end acts on it.
volatile sig_atomic_t held = 0;
int holds = 0;  // a hold within a hold changes nothing
struct sigaction previous[kCount];
bool caught[kCount];

extern "C" void NoteRequest(int signal) {
  if (held == 0) held = signal;
}

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kTerminationSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

TerminationHold::TerminationHold(void (*cleanUp)()) : cleanUp_(cleanUp) {
  if (holds++ > 0) return;
  held = 0;
  struct sigaction action {};
  action.sa_handler = NoteRequest;
  action.sa_mask = TerminationSet();
  // Nothing the program is doing needs to see the signal: only the wait,
  // which ppoll cuts short whatever the flags say.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kCount; ++i) {
    sigaction(kTerminationSignals[i], nullptr, &previous[i]);
    caught[i] = previous[i].sa_handler != SIG_IGN;
    if (caught[i]) sigaction(kTerminationSignals[i], &action, nullptr);
  }
}

TerminationHold::~TerminationHold() {
  if (--holds > 0) return;
  // With the signals blocked, one that comes while the old actions return is
  // not lost to them: it waits, and counts as held.
  const sigset_t set = TerminationSet();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &set, &before);
  for (size_t i = 0; i < kCount; ++i)
    if (caught[i]) sigaction(kTerminationSignals[i], &previous[i], nullptr);
  int signal = held;
  held = 0;
  sigset_t pending;
  sigpending(&pending);
  for (size_t i = 0; i < kCount && signal == 0; ++i)
    if (caught[i] && sigismember(&pending, kTerminationSignals[i])) signal = kTerminationSignals[i];
  if (signal != 0) {
    if (cleanUp_) cleanUp_();
    // Raised again under the action the program had for it: by default the
    // program ends, and its parent sees that signal as the reason.
    raise(signal);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool TerminationRequested() { return held != 0; }

}  // namespace platform
