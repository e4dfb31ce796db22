#include "platform/linux/script_host.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kHostName = "varevir-scripthost";

}  // namespace

const char* const kInstalledScriptHost = VAREVIR_INSTALLED_SCRIPT_HOST;

std::vector<std::string> ScriptHostCandidates(const std::string& executablePath,
                                              const std::string& installedHost) {
  const size_t slash = executablePath.rfind('/');
  if (executablePath.empty() || executablePath[0] != '/' || slash == std::string::npos)
    return {installedHost};
  const std::string dir = executablePath.substr(0, slash);
  return {dir + "/" + kHostName, dir + "/../libexec/varevir/" + kHostName};
}

ScriptHost FindScriptHost(const std::vector<std::string>& candidates) {
  if (candidates.empty()) return {{}, "no place to look for the script host"};
  for (const std::string& candidate : candidates) {
    struct stat st {};
    if (stat(candidate.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode)) continue;
    if (st.st_uid != 0 && st.st_uid != geteuid())
      return {{}, "the script host " + candidate + " belongs to another user"};
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
      return {{}, "the script host " + candidate + " may be changed by other users"};
    return {candidate, {}};
  }
  return {candidates.front(), {}};
}

}  // namespace platform
