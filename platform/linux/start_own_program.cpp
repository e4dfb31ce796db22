// Starting a program of the program's own from the descriptor it was checked
// on. posix_spawn takes a name only, and /proc/self/fd/N would need /proc,
// which the program does without; so the child is made here, as posix_spawn
// makes it, and runs the file with fexecve (execveat on the descriptor).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/linux/own_file.h"

extern char** environ;

namespace platform {

namespace {

void CloseRange(unsigned first, unsigned last) {
  if (first > last) return;
  if (close_range(first, last, 0) == 0) return;
  // Kernels before 5.9: one by one, up to the most this process may open.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  for (rlim_t fd = first; fd <= last && fd < limit.rlim_cur; ++fd) close(static_cast<int>(fd));
}

// Everything above the standard streams but `a` and `b` closed.
void CloseAllBut(int a, int b) {
  const unsigned low = static_cast<unsigned>(std::min(a, b));
  const unsigned high = static_cast<unsigned>(std::max(a, b));
  CloseRange(STDERR_FILENO + 1, low - 1);
  CloseRange(low + 1, high - 1);
  CloseRange(high + 1, ~0U);
}

// In the child, between fork and exec: system calls only. Every failure
// goes back to the parent through `report` as its errno.
[[noreturn]] void BecomeProgram(const OwnFile& program, char* const argv[], const char* directory,
                                int report, const sigset_t& mask) {
  // The program's handlers are not the child's: a signal before the exec
  // takes its default action, as under posix_spawn.
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) != 0) continue;
    if (action.sa_handler == SIG_IGN || action.sa_handler == SIG_DFL) continue;
    action.sa_handler = SIG_DFL;
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
  }
  int error = 0;
  if (*directory != '\0' && chdir(directory) != 0) error = errno;
  if (error == 0) {
    CloseAllBut(program.fd, report);
    // A script's interpreter reads it through /dev/fd/N: that one descriptor,
    // of the script itself, stays open for it. A compiled program gets
    // nothing but the standard streams.
    if (program.script) fcntl(program.fd, F_SETFD, 0);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    fexecve(program.fd, argv, environ);
    error = errno;
  }
  while (write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(127);
}

}  // namespace

int StartOwnProgram(const OwnFile& program, const std::vector<std::string>& args,
                    const std::string& directory) {
  if (program.fd < 0) return ENOENT;
  // Everything the child needs, made before the fork: the child allocates
  // nothing.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  // Above the standard streams, which the child keeps whatever this program
  // was started with.
  for (int& end : report)
    if (end <= STDERR_FILENO) {
      const int moved = fcntl(end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      close(end);
      end = moved;
    }
  if (report[0] < 0 || report[1] < 0) {
    const int error = errno;
    for (const int end : report)
      if (end >= 0) close(end);
    return error;
  }
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    BecomeProgram(program, argv.data(), directory.c_str(), report[1], previous);
  }
  const int forkError = errno;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  close(report[1]);
  int error = pid < 0 ? forkError : 0;
  if (pid > 0) {
    // Nothing to read once the exec closed the child's end: it started.
    ssize_t n = 0;
    while ((n = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    if (n != static_cast<ssize_t>(sizeof error)) error = 0;
  }
  close(report[0]);
  return error;
}

}  // namespace platform
