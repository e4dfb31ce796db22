#pragma once
// A desktop's resource database (Xft.dpi, Xft.antialias, ...) for a window
// made after it: the root window's RESOURCE_MANAGER, set on a connection of
// its own and put back as it was at the end. Free of gtest, so that programs
// that are not tests can use it too.

#include <xcb/xcb.h>

#include <string>

namespace test_support {

class RootResources {
 public:
  // Adds `lines` to the root window's resources; the server has them once
  // this returns. Error() says whether the display could be reached.
  explicit RootResources(const std::string& lines);
  // Puts the old resources back, or takes the property away if there was
  // none.
  ~RootResources();
  RootResources(const RootResources&) = delete;
  RootResources& operator=(const RootResources&) = delete;

  // The connection's error, as xcb_connection_has_error gives it: 0 when the
  // resources are set.
  int Error() const;

 private:
  void Put(const std::string& resources);
  // Waits until the server has done what was asked.
  void RoundTrip();

  // Kept open until the end: an X server that loses its last client resets,
  // and the resources with it.
  xcb_connection_t* c_;
  xcb_window_t root_ = 0;
  std::string old_;
  bool hadOld_ = false;
};

}  // namespace test_support
