#pragma once

namespace platform {

// A request from outside to end the program (on Linux SIGTERM, SIGINT or
// SIGHUP) ends it at once: most of the time there is nothing to save. During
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

}  // namespace platform
