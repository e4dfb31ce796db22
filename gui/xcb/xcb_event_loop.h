#pragma once
// The program's one event loop (xcb_event_loop.cpp): the display's events,
// the timers, other sources of events, and tasks run at its next turn.

#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace xcbgui {

// A window that takes its own events.
class EventTarget {
 public:
  virtual ~EventTarget() = default;
  virtual void HandleEvent(const xcb_generic_event_t& event) = 0;
  // Draws what was marked for drawing; the loop calls it before it waits.
  virtual void PaintPending() {}
};
void Listen(xcb_window_t window, EventTarget* target);
void StopListening(xcb_window_t window);

// Calls `tick` every `interval`, counted from when each tick was due, so ticks
// do not drift and a failing handler does not stop them.
class RepeatingTimer {
 public:
  RepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick);
  ~RepeatingTimer();
  RepeatingTimer(const RepeatingTimer&) = delete;
  RepeatingTimer& operator=(const RepeatingTimer&) = delete;

  std::chrono::milliseconds interval;
  std::chrono::steady_clock::time_point due;
  std::function<void()> tick;
};

// Another source of events the loop waits on beside the display. Before each
// wait it adds its descriptors and may shorten the wait (milliseconds, never
// below 0, -1 for no limit); after the wait it gets those descriptors back
// with what poll() found. Ticks keep their times: a source only ever
// shortens a wait. Sources may be added and removed at any time, also from
// inside another's Prepare or Dispatch: one removed is not reached again, one
// added waits for the next turn.
class PollSource {
 public:
  virtual ~PollSource() = default;
  virtual void Prepare(std::vector<pollfd>& fds, int& timeoutMs) = 0;
  virtual void Dispatch(const pollfd* fds, size_t count) = 0;
};
void AddPollSource(PollSource* source);
void RemovePollSource(PollSource* source);

// Runs `task` at the start of the loop's next turn, outside whatever the
// loop is dispatching now.
void Post(std::function<void()> task);

// What runs each time the loop is about to wait with nothing left to draw.
void WhenIdle(void (*hook)());

// What runs when the loop comes to rest: once the first tick is on the
// screen, and again each time what the user did (a click, a key, a box, a
// change of focus) has settled, a few seconds after the last of it. It runs
// before the loop waits, after the idle hooks; what it gives back, the next
// interaction brings back.
void WhenResting(void (*hook)());

// Delivers events and ticks until `done` says so.
void RunUntil(const std::function<bool()>& done);

}  // namespace xcbgui
