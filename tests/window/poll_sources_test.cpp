// Sources of events beside the display, added and removed while the loop
// walks them: from inside another's dispatch, and from inside a loop that a
// dispatch runs. A source that is gone is never reached again; each source
// gets back the descriptors it asked for; one added during a walk waits for
// the next turn.
#include <unistd.h>

#include <functional>
#include <set>

#include "gui/xcb/xcb_event_loop.h"
#include "tests/support/window_fixture.h"

namespace {

using window_test::RunEventLoop;

// The sources alive now, so that a dispatch can tell whether it reached one
// that was deleted.
std::set<const xcbgui::PollSource*>& Live() {
  static std::set<const xcbgui::PollSource*> live;
  return live;
}

// Always ready: a pipe with a byte in it, never read.
class ReadySource : public xcbgui::PollSource {
 public:
  ReadySource() {
    EXPECT_EQ(pipe(fds_), 0);
    EXPECT_EQ(write(fds_[1], "x", 1), 1);
    Live().insert(this);
  }
  ~ReadySource() override {
    Live().erase(this);
    close(fds_[0]);
    close(fds_[1]);
  }
  void Prepare(std::vector<pollfd>& fds, int&) override {
    EXPECT_TRUE(Live().count(this)) << "a deleted source was prepared";
    fds.push_back({fds_[0], POLLIN, 0});
    ++prepared;
  }
  void Dispatch(const pollfd* fds, size_t count) override {
    EXPECT_TRUE(Live().count(this)) << "a deleted source was dispatched";
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(fds[0].fd, fds_[0]) << "another source's descriptors";
    EXPECT_TRUE(fds[0].revents & POLLIN);
    ++dispatched;
    // A copy: the source may delete itself in it.
    if (const auto then = onDispatch) then();
  }

  int prepared = 0, dispatched = 0;
  std::function<void()> onDispatch;

 private:
  int fds_[2];
};

void Drop(ReadySource* source) {
  xcbgui::RemovePollSource(source);
  delete source;
}

TEST(PollSources, OneDeletedInAnothersDispatchIsNotReached) {
  auto* first = new ReadySource;
  auto* second = new ReadySource;
  auto* third = new ReadySource;
  ReadySource* added = nullptr;
  xcbgui::AddPollSource(first);
  xcbgui::AddPollSource(second);
  xcbgui::AddPollSource(third);
  // The first takes the second away, adds another and then goes itself.
  first->onDispatch = [&] {
    Drop(second);
    added = new ReadySource;
    xcbgui::AddPollSource(added);
    Drop(first);
  };
  RunEventLoop(30);
  ASSERT_NE(added, nullptr);
  EXPECT_GT(third->dispatched, 1);
  EXPECT_EQ(added->dispatched, added->prepared) << "dispatched before it was prepared";
  EXPECT_GT(added->dispatched, 0);
  Drop(third);
  Drop(added);
}

TEST(PollSources, OneDeletedInANestedLoopIsNotReachedByTheOuterOne) {
  auto* outer = new ReadySource;
  auto* goes = new ReadySource;
  auto* stays = new ReadySource;
  xcbgui::AddPollSource(outer);
  xcbgui::AddPollSource(goes);
  xcbgui::AddPollSource(stays);
  // The outer one's first dispatch runs a loop of its own (as a box's does),
  // in which the last source takes the middle one away; the walk outside goes
  // on past its place to the last one, with that one's own descriptors.
  bool nested = false;
  outer->onDispatch = [&] {
    if (nested) return;
    nested = true;
    stays->onDispatch = [&] {
      Drop(goes);
      stays->onDispatch = nullptr;
    };
    RunEventLoop(30);
  };
  const int staysBefore = stays->dispatched;
  RunEventLoop(30);
  EXPECT_TRUE(nested);
  EXPECT_GT(stays->dispatched, staysBefore + 1);
  Drop(outer);
  Drop(stays);
}

}  // namespace
