#pragma once

namespace platform {

// A request from outside to end the program (on Linux any signal that ends
// it by default and is not raised by its own faults: SIGTERM, SIGINT, SIGHUP,
// SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, ...) ends it at once: most of the time
// there is nothing to save. During
// a release there is something to clean up: the script file. While a
// TerminationHold lives, such a request is held instead. SleepMilliseconds
// then returns at once, and when the hold ends `cleanUp` runs and the program
// ends as the request asked, with the status it would have had. A request the
// program was started to ignore stays ignored.
//
// Windows sends a window program nothing of the kind (it asks its windows,
// whose messages wait for the release to end): there the hold does nothing.
class TerminationHold {
 public:
  explicit TerminationHold(void (*cleanUp)());
  ~TerminationHold();
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;

 private:
  void (*cleanUp_)();
};

// Whether a request to end the program came while a hold lives.
bool TerminationRequested();

// For the loops that wait for the user while a hold lives (an error box
// opened during a release): a request held meanwhile ends the program now,
// after the clean-up, rather than once the box is answered. Otherwise it
// does nothing.
void EndIfTerminationRequested();

// The program is about to end for another reason (its display is gone): a
// living hold's clean-up runs first.
void CleanUpBeforeExit();

}  // namespace platform
