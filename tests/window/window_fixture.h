#pragma once
// A running main window fed with figures of the test's choosing.

// GoogleTest and the window come before Xlib, whose macros (None, Button1)
// would otherwise rename what they declare.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "meter/figures.h"
#include "ui/Unit1.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#undef Button1

namespace window_test {

// The figures the next tick reads, or the error it raises.
extern meter::MemoryFigures figures;
extern std::string failure;
meter::MemoryFigures FakeMemoryStatus();

// An error box that appeared while a step ran: its caption and its text.
struct SeenBox {
  std::string caption, text;
};

// Runs `step` while a watcher closes any error box that opens, and returns
// the boxes it closed.
std::vector<SeenBox> WithErrorBoxesClosed(const std::function<void()>& step);

Window MainXid();
std::string TextProperty(Window xid, const char* atom);
unsigned long PropertyItems(Window xid, const char* atom);

}  // namespace window_test
