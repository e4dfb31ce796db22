#include "platform/linux/script_host.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr const char* kHostName = "varevir-scripthost";

}  // namespace

const char* const kInstalledScriptHost = VAREVIR_INSTALLED_SCRIPT_HOST;

std::vector<std::string> OwnFileCandidates(const std::string& executablePath,
                                           const std::string& name, const std::string& installed) {
  const size_t slash = executablePath.rfind('/');
  if (executablePath.empty() || executablePath[0] != '/' || slash == std::string::npos)
    return {installed};
  const std::string dir = executablePath.substr(0, slash);
  return {dir + "/" + name, dir + "/../libexec/varevir/" + name};
}

std::vector<std::string> ScriptHostCandidates(const std::string& executablePath,
                                              const std::string& installedHost) {
  return OwnFileCandidates(executablePath, kHostName, installedHost);
}

OwnFile FindOwnFile(const std::vector<std::string>& candidates, const std::string& what) {
  if (candidates.empty()) return {{}, "no place to look for " + what};
  for (const std::string& candidate : candidates) {
    struct stat st {};
    if (stat(candidate.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode)) continue;
    if (st.st_uid != 0 && st.st_uid != geteuid())
      return {{}, what + " " + candidate + " belongs to another user"};
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
      return {{}, what + " " + candidate + " may be changed by other users"};
    return {candidate, {}};
  }
  return {candidates.front(), {}};
}

ScriptHost FindScriptHost(const std::vector<std::string>& candidates) {
  return FindOwnFile(candidates, "the script host");
}

}  // namespace platform
