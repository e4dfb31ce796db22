#pragma once
#include <functional>
#include <string>

#include "meter/script.h"
#include "platform/native_window.h"

namespace platform {

// Opens a document the way the desktop's shell does, without waiting for what
// it starts. Where the platform's shell does not report a failed launch itself,
// `reportFailure` is called with a message for the user.
void ShellOpen(NativeWindow ownerWindow, const meter::ShellRequest& request,
               const std::function<void(const std::string&)>& reportFailure);

}  // namespace platform
