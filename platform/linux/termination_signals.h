#pragma once
#include <signal.h>

namespace platform {

// The signals that end the program by default and come from outside it: a
// kill's default, the terminal's Ctrl+C and Ctrl+\, the end of the session,
// the user signals, timers, a closed pipe, and the real-time signals. A
// release holds each of them until its script is gone. Left out: those the
// program's own faults raise (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGABRT, SIGSYS), which return to the fault if caught, and SIGKILL and
// SIGSTOP, which cannot be caught.
inline constexpr int kFixedTerminationSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE,   SIGALRM,
                                                   SIGTERM, SIGUSR1,   SIGUSR2, SIGSTKFLT, SIGXCPU,
                                                   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,     SIGPWR};

template <class F>
void ForEachTerminationSignal(F&& f) {
  for (int signal : kFixedTerminationSignals) f(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) f(signal);
}

inline sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  ForEachTerminationSignal([&](int signal) { sigaddset(&set, signal); });
  return set;
}

}  // namespace platform
