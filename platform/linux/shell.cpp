#include "platform/shell.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>

#include "platform/linux/termination_signals.h"
#include "platform/termination.h"

extern char** environ;

namespace platform {

namespace {

constexpr const char* kHostName = "varevir-scripthost";

std::string ExecutableDirectory() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string dir(path, static_cast<size_t>(n));
  return dir.substr(0, dir.rfind('/'));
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

void ShellOpen(void*, const meter::ShellRequest& request,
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

// A request to end the program, held during a release, cuts the wait short.
// Its signals stay blocked but while ppoll waits, so one that comes just
// before the wait is taken in by it rather than lost to a sleep of 3 s.
void SleepMilliseconds(int milliseconds) {
  sigset_t ending, before;
  sigemptyset(&ending);
  for (int signal : kTerminationSignals) sigaddset(&ending, signal);
  pthread_sigmask(SIG_BLOCK, &ending, &before);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const long long deadline = now.tv_sec * 1000000000LL + now.tv_nsec + milliseconds * 1000000LL;
  while (!TerminationRequested()) {
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left = deadline - (now.tv_sec * 1000000000LL + now.tv_nsec);
    if (left <= 0) break;
    const timespec wait{static_cast<time_t>(left / 1000000000),
                        static_cast<long>(left % 1000000000)};
    ppoll(nullptr, 0, &wait, &before);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace platform
