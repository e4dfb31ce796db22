// The shell's header needs windows.h before it.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/shell.h"

namespace platform {

// Windows' shell reports a launch it cannot make in a box of its own, owned by
// the window it is given, so the result is not examined here.
void ShellOpen(NativeWindow ownerWindow, const meter::ShellRequest& request,
               const std::function<void(const std::string&)>&) {
  ShellExecuteA(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(ownerWindow)),
                request.verb.c_str(), request.file.c_str(), request.parameters.c_str(),
                request.directory.c_str(), request.showCommand);
}

}  // namespace platform
