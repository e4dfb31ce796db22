#pragma once
// Where the program finds the files of its own it runs or loads: the script
// host that opens its .vbs files, and the accessibility bridge. Only places
// the program's own build or install put them are searched: never the
// current directory, nor anything found through a relative path.
#include <string>
#include <vector>

#include "platform/linux/own_file.h"

namespace platform {

// The installed host's full path, fixed when the program was configured.
extern const char* const kInstalledScriptHost;

// The places to look, in order, for a program at `executablePath`: beside it
// (the build tree) and in ../libexec/varevir/ (an install). When the
// program's own location is unknown or not absolute, only `installedHost`.
std::vector<std::string> ScriptHostCandidates(const std::string& executablePath,
                                              const std::string& installedHost);
// The same places for another file of the program's own, `name`, installed
// as `installed`.
std::vector<std::string> OwnFileCandidates(const std::string& executablePath,
                                           const std::string& name, const std::string& installed);

using ScriptHost = OwnFile;

// The first candidate that exists, opened and checked as FindOwnFile does.
// Without one, the first candidate, with no descriptor: its start then fails
// as a missing program's does.
ScriptHost FindScriptHost(const std::vector<std::string>& candidates);

}  // namespace platform
