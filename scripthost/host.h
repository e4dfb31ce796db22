#pragma once
#include <ostream>
#include <span>

#include "scripthost/growth.h"

namespace scripthost {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitScriptFault = 1;  // the script cannot be read or run
inline constexpr int kExitUsage = 2;

// Runs `varevir-scripthost SCRIPT` with `args` as main receives them: reads the
// script, and on a valid `Name = Space(N)` builds the N blanks, stopping early
// while `gauge` says memory runs short. Any fault writes one line to `err` and
// gives a non-zero status; a script that cannot run takes no memory at all.
int RunScriptHost(std::span<const char* const> args, const MemoryGauge& gauge, std::ostream& err);

}  // namespace scripthost
