#pragma once
// Where the program finds the script host that opens its .vbs files. Only
// places the program's own build or install put it are searched: never the
// current directory, nor anything found through a relative path.
#include <string>
#include <vector>

namespace platform {

// The installed host's full path, fixed when the program was configured.
extern const char* const kInstalledScriptHost;

// The places to look, in order, for a program at `executablePath`: beside it
// (the build tree) and in ../libexec/varevir/ (an install). When the
// program's own location is unknown or not absolute, only `installedHost`.
std::vector<std::string> ScriptHostCandidates(const std::string& executablePath,
                                              const std::string& installedHost);

struct ScriptHost {
  std::string path;   // what to start; empty when nothing may be started
  std::string fault;  // why not, for the user
};

// The first candidate that exists, if it is safe to run: a regular file that
// only its owner, this user or the superuser, may change. Without one, the
// first candidate, whose start then fails with the system's own reason.
ScriptHost FindScriptHost(const std::vector<std::string>& candidates);

}  // namespace platform
