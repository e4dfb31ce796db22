#include "platform/sleep.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <ctime>

#include "platform/linux/termination_signals.h"
#include "platform/termination.h"

namespace platform {

// A request to end the program, held during a release, cuts the wait short.
// Its signals stay blocked but while ppoll waits, so one that comes just
// before the wait is taken in by it rather than lost to a sleep of 3 s.
void SleepMilliseconds(int milliseconds) {
  const sigset_t ending = TerminationSet();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long deadline = now.tv_sec * 1000000000LL + now.tv_nsec + milliseconds * 1000000LL;
  while (!TerminationRequested()) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left = deadline - (now.tv_sec * 1000000000LL + now.tv_nsec);
    if (left <= 0) break;
    const timespec wait{static_cast<time_t>(left / 1000000000),
                        static_cast<long>(left % 1000000000)};
    ppoll(nullptr, 0, &wait, &before);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace platform
