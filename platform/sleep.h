#pragma once

namespace platform {

// Blocks the calling thread; returns early once a request to end the program
// is held (platform/termination.h).
void SleepMilliseconds(int milliseconds);

}  // namespace platform
