#pragma once
#include "meter/figures.h"

namespace platform {

// One sample of the system's memory status. Throws meter::EMemoryStatusError
// with a message naming the fault when the figures cannot be had.
meter::MemoryFigures QueryMemoryStatus();

}  // namespace platform
