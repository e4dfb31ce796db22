#include "platform/sleep.h"

#include <windows.h>

namespace platform {

// Windows sends a window program no request to end that could cut this short.
void SleepMilliseconds(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }

}  // namespace platform
