#include "platform/memory_status.h"

#include "platform/linux/meminfo.h"

namespace platform {

meter::MemoryFigures QueryMemoryStatus() { return FiguresFromMeminfo(ReadMeminfo()); }

}  // namespace platform
