#pragma once
#include <string>

namespace platform {

// The system's own words for an error code, in UTF-8, without the line end
// Windows puts after them ("Access is denied.").
std::string SystemMessage(unsigned long code);

}  // namespace platform
