#include "platform/termination.h"

#include <pthread.h>
#include <signal.h>

#include "platform/linux/termination_signals.h"

namespace platform {

namespace {

// The signal held, or 0. The handler does nothing else: whatever the program
// was doing when it came carries on, and the hold's end (or the loop of a box
// open meanwhile) acts on it.
volatile sig_atomic_t held = 0;
int holds = 0;  // a hold within a hold changes nothing
void (*cleanUp)() = nullptr;
struct sigaction previous[NSIG];
bool caught[NSIG];

extern "C" void NoteRequest(int signal) {
  if (held == 0) held = signal;
}

// Puts back the actions the program had before the hold.
void RestoreActions() {
  ForEachTerminationSignal([](int signal) {
    if (caught[signal]) sigaction(signal, &previous[signal], nullptr);
  });
}

// The held request, or one that came while the signals were blocked.
int Requested() {
  int signal = held;
  sigset_t pending;
  sigpending(&pending);
  ForEachTerminationSignal([&](int s) {
    if (signal == 0 && caught[s] && sigismember(&pending, s)) signal = s;
  });
  return signal;
}

// Called with the signals blocked and the old actions back: cleans up, then
// raises the signal again under the action the program had for it, so by
// default the program ends and its parent sees that signal as the reason.
void EndAsRequested(int signal) {
  held = 0;
  holds = 0;
  if (void (*clean)() = cleanUp) {
    cleanUp = nullptr;
    clean();
  }
  raise(signal);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
}

}  // namespace

TerminationHold::TerminationHold(void (*clean)()) : cleanUp_(clean) {
  if (holds++ > 0) return;
  held = 0;
  cleanUp = clean;
  struct sigaction action {};
  action.sa_handler = NoteRequest;
  action.sa_mask = TerminationSet();
  // Nothing the program is doing needs to see the signal: only the waits,
  // which ppoll and poll cut short whatever the flags say.
  action.sa_flags = SA_RESTART;
  ForEachTerminationSignal([&](int signal) {
    sigaction(signal, nullptr, &previous[signal]);
    // A signal the program was started to ignore (nohup) stays ignored.
    caught[signal] = previous[signal].sa_handler != SIG_IGN;
    if (caught[signal]) sigaction(signal, &action, nullptr);
  });
}

TerminationHold::~TerminationHold() {
  if (holds == 0 || --holds > 0) return;
  // With the signals blocked, one that comes while the old actions return is
  // not lost to them: it waits, and counts as held.
  const sigset_t set = TerminationSet();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &set, &before);
  RestoreActions();
  if (const int signal = Requested()) EndAsRequested(signal);
  cleanUp = nullptr;
  held = 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

bool TerminationRequested() { return held != 0; }

void EndIfTerminationRequested() {
  if (holds == 0 || held == 0) return;
  const sigset_t set = TerminationSet();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &set, &before);
  RestoreActions();
  EndAsRequested(held);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void CleanUpBeforeExit() {
  if (holds == 0) return;
  if (void (*clean)() = cleanUp) {
    cleanUp = nullptr;
    clean();
  }
}

}  // namespace platform
