#pragma once
// Between the tree of the program's windows (xcb_accessibility.cpp) and the
// code that finds, loads and starts the bridge plugin that publishes it
// (xcb_bridge_loading.cpp).
#include "gui/atk/accessible_tree.h"

namespace xcbgui::accessibility {

// The root of the tree: the application, whose children are the open windows.
a11y::Node& Root();
// Hands the tree to a started bridge: from then on every notice reaches it.
void Attach(a11y::Bridge& bridge);

}  // namespace xcbgui::accessibility
