#pragma once
#include <string>

namespace platform {

// The full path of the running program, in UTF-8; empty when the system
// cannot tell.
std::string ExecutablePath();

}  // namespace platform
