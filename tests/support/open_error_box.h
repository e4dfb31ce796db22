#pragma once
// The error box on screen, read from the program's windows as a screen
// reader reads it: the newest window that is an alert, and its message.
#include <optional>
#include <string>

namespace test_support {

// The open error box's message, or nothing while no box is open.
std::optional<std::string> OpenErrorBoxText();

}  // namespace test_support
