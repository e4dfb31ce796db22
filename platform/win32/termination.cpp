#include "platform/termination.h"

namespace platform {

// Windows ends a window program by asking its windows, and those messages
// wait until the release is over; nothing needs holding here.
TerminationHold::TerminationHold(void (*cleanUp)()) : cleanUp_(cleanUp) { (void)cleanUp_; }

TerminationHold::~TerminationHold() = default;

bool TerminationRequested() { return false; }

void EndIfTerminationRequested() {}

void CleanUpBeforeExit() {}

}  // namespace platform
