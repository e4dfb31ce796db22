#include "platform/executable_path.h"

#include <unistd.h>

#include <climits>

namespace platform {

std::string ExecutablePath() {
  // One byte more than a path may have: a reply that fills it was cut short,
  // and a cut path names some other file.
  char path[PATH_MAX + 1];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || n >= static_cast<ssize_t>(PATH_MAX) || path[0] != '/') return {};
  return std::string(path, static_cast<size_t>(n));
}

}  // namespace platform
