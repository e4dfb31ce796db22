#pragma once
// What the program still answers while a release sleeps: a screen reader's
// questions. The window draws nothing and takes no input during the wait, but
// a screen reader that asks about the button it has just heard change must
// not be kept waiting for three seconds, nor miss what it is told.
#include <poll.h>

#include <cstddef>
#include <vector>

namespace platform {

// As a source of the program's poll loop: before each wait it adds its
// descriptors and may shorten the wait (milliseconds, -1 for no limit); after
// it, it gets back those same descriptors with what ppoll found.
class SleepService {
 public:
  virtual void Prepare(std::vector<pollfd>& fds, int& timeoutMs) = 0;
  virtual void Dispatch(const pollfd* fds, size_t count) = 0;

 protected:
  ~SleepService() = default;
};

// From now on SleepMilliseconds serves `service` while it waits (null: none,
// as before). The wait still ends when it is due, or early on a request to
// end the program.
void ServeWhileSleeping(SleepService* service);

}  // namespace platform
