#pragma once
// A source of events served by a poll loop beside the loop's own descriptors:
// the program's event loop, and a release's wait, which keeps answering a
// screen reader while the window is blocked.
#include <poll.h>

#include <cstddef>
#include <vector>

namespace platform {

// Before each wait it adds its descriptors and may shorten the wait
// (milliseconds, never below 0, -1 for no limit); after the wait it gets back
// those same descriptors with what poll found, and handles what came. A
// source only ever shortens a wait.
class PollSource {
 public:
  virtual ~PollSource() = default;
  virtual void Prepare(std::vector<pollfd>& fds, int& timeoutMs) = 0;
  virtual void Dispatch(const pollfd* fds, size_t count) = 0;
};

}  // namespace platform
