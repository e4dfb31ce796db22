#pragma once
#include <csignal>

namespace platform {

// The requests to end the program that a release holds until its script is
// gone: a kill's default, the terminal's Ctrl+C, the end of the session.
inline constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace platform
