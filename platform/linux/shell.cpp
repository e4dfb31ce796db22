#include "platform/shell.h"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <strings.h>
#include <cstring>

#include "platform/executable_path.h"

extern char** environ;

namespace platform {

namespace {

constexpr const char* kHostName = "varevir-scripthost";

std::string ExecutableDirectory() {
  const std::string path = ExecutablePath();
  return path.empty() ? std::string(".") : path.substr(0, path.rfind('/'));
}

// The script host lives beside the program in the build tree, and in
// ../libexec/varevir/ once installed.
std::string ScriptHostPath() {
  const std::string dir = ExecutableDirectory();
  const std::string candidates[] = {dir + "/" + kHostName,
                                    dir + "/../libexec/varevir/" + kHostName};
  for (const auto& candidate : candidates)
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  return candidates[0];
}

bool HasScriptExtension(const std::string& file) {
  return file.size() > 4 && strcasecmp(file.c_str() + file.size() - 4, ".vbs") == 0;
}

// Started programs are never waited for; the kernel reaps them as they end,
// so none is left a zombie.
void ReapChildrenAutomatically() {
  static const bool done = [] {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    action.sa_flags = SA_NOCLDWAIT;
    sigemptyset(&action.sa_mask);
    sigaction(SIGCHLD, &action, nullptr);
    return true;
  }();
  (void)done;
}

}  // namespace

void ShellOpen(NativeWindow, const meter::ShellRequest& request,
               const std::function<void(const std::string&)>& reportFailure) {
  const std::string& file = request.file;
  if (!request.verb.empty() && request.verb != "open") {
    reportFailure("Cannot " + request.verb + " " + file + ": the only action is \"open\".");
    return;
  }
  if (!HasScriptExtension(file)) {
    reportFailure("Cannot open " + file + ": no program is associated with this kind of file.");
    return;
  }
  ReapChildrenAutomatically();
  const std::string host = ScriptHostPath();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Nothing of ours but the standard streams leaks into the host.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  if (!request.directory.empty())
    posix_spawn_file_actions_addchdir_np(&actions, request.directory.c_str());
  // The host takes the script's name only: the statement needs no arguments.
  std::string hostArg = host, fileArg = file;
  char* argv[] = {hostArg.data(), fileArg.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    reportFailure("Cannot open " + file + ": the script host " + host +
                  " could not be started: " + std::strerror(rc) + ".");
}

}  // namespace platform
