// What the X server refuses is told on standard error: a creation the program
// checks, by name; any other refusal, when its error event comes, once for
// each kind of request and error.
#include <gtest/gtest.h>

#include "gui/xcb/xcb_errors.h"
#include "tests/support/files.h"
#include "tests/support/window_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace window_test;

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(XErrors, ARefusedCreationIsNamed) {
  test_support::ScratchWorkingDirectory dir("x-errors");
  test_support::CapturedStderr said(dir.Path() / "stderr.log");
  xcb_connection_t* c = xcbgui::X().c;
  // No screen has a depth of 7.
  const xcb_void_cookie_t made =
      xcb_create_pixmap_checked(c, 7, xcb_generate_id(c), MainXid(), 10, 10);
  EXPECT_FALSE(xcbgui::Created(made, "a test pixmap"));
  EXPECT_EQ(said.Text(),
            "varevir: the X server could not make a test pixmap: BadValue (error 2)\n");
}

TEST(XErrors, AnUnexpectedErrorIsToldOnceForEachKind) {
  test_support::ScratchWorkingDirectory dir("x-errors");
  test_support::CapturedStderr said(dir.Path() / "stderr.log");
  xcb_connection_t* c = xcbgui::X().c;
  const xcb_window_t missing = xcb_generate_id(c);  // never made
  for (int i = 0; i < 3; ++i) xcb_map_window(c, missing);
  xcb_destroy_window(c, missing);
  RunEventLoop(100);

  const std::string text = said.Text();
  EXPECT_EQ(Count(text, "\n"), 2u) << text;
  EXPECT_EQ(
      Count(text, "varevir: the X server refused MapWindow (request 8.0): BadWindow (error 3)"), 1u)
      << text;
  EXPECT_EQ(Count(text, "refused DestroyWindow (request 4.0): BadWindow (error 3)"), 1u) << text;
  EXPECT_TRUE(MainWindowViewable());
}

}  // namespace
