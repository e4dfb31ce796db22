// A release's wait while a source is served (a screen reader's questions):
// what comes on the source's descriptors is handed to it during the wait,
// and the wait still lasts its whole time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/linux/sleep_service.h"
#include "platform/sleep.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Serves the read end of a pipe, draining what comes, and may ask for the
// wait to be cut into pieces of `pieceMs`.
class PipeService : public platform::PollSource {
 public:
  explicit PipeService(int pieceMs = -1) : pieceMs_(pieceMs) { EXPECT_EQ(pipe(fds_), 0); }
  ~PipeService() {
    platform::ServeWhileSleeping(nullptr);
    close(fds_[0]);
    close(fds_[1]);
  }
  void Prepare(std::vector<pollfd>& fds, int& timeoutMs) override {
    fds.push_back({fds_[0], POLLIN, 0});
    if (pieceMs_ >= 0) timeoutMs = pieceMs_;
  }
  void Dispatch(const pollfd* fds, size_t count) override {
    ++dispatches;
    if (count == 1 && (fds[0].revents & POLLIN)) {
      char byte;
      if (read(fds_[0], &byte, 1) == 1) {
        ++bytes;
        servedAt = Clock::now();
      }
    }
  }
  int WriteEnd() const { return fds_[1]; }

  int dispatches = 0, bytes = 0;
  Clock::time_point servedAt{};

 private:
  int fds_[2] = {-1, -1};
  int pieceMs_;
};

TEST(SleepService, WhatComesIsServedDuringTheWait) {
  PipeService service;
  platform::ServeWhileSleeping(&service);
  const auto start = Clock::now();
  std::thread asker([&service] {
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(write(service.WriteEnd(), "?", 1), 1);
  });
  platform::SleepMilliseconds(400);
  const auto end = Clock::now();
  asker.join();
  EXPECT_EQ(service.bytes, 1);
  EXPECT_LT(service.servedAt, end - milliseconds(200)) << "served as it came, not at the end";
  EXPECT_GE(end - start, milliseconds(400)) << "the wait lasts its whole time";
}

TEST(SleepService, AShorterWaitAskedForDoesNotEndTheSleep) {
  PipeService service(10);
  platform::ServeWhileSleeping(&service);
  const auto start = Clock::now();
  platform::SleepMilliseconds(200);
  EXPECT_GE(Clock::now() - start, milliseconds(200));
  EXPECT_GE(service.dispatches, 5) << "the source was given its turns";
}

TEST(SleepService, NoneServedOnceTakenAway) {
  PipeService service;
  platform::ServeWhileSleeping(&service);
  platform::ServeWhileSleeping(nullptr);
  EXPECT_EQ(write(service.WriteEnd(), "?", 1), 1);
  platform::SleepMilliseconds(50);
  EXPECT_EQ(service.dispatches, 0);
}

}  // namespace
