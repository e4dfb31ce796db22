#pragma once
#include <cstdint>

namespace platform {

// A window as the system knows it (an X window id, an HWND), handed from the
// window layer to the services that need an owner for what they show. Typed,
// so that nothing else passes for one.
enum class NativeWindow : std::uintptr_t { kNoWindow = 0 };

}  // namespace platform
