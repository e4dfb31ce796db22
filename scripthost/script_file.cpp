#include "scripthost/script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace scripthost {

namespace {

// Closes the descriptor however the read ends.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

ScriptText Fault(std::string reason) { return {{}, std::move(reason)}; }

}  // namespace

ScriptText ReadScriptFile(const char* path) {
  // Non-blocking, so that a pipe of that name cannot hold the host before
  // it is found not to be a regular file. A link could lead anywhere.
  const FileDescriptor file(open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
  if (file.Get() < 0 && errno == ELOOP) return Fault("Not run: the script is a symbolic link");
  if (file.Get() < 0) return Fault(std::strerror(errno));
  struct stat status {};
  if (fstat(file.Get(), &status) != 0) return Fault(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) return Fault(std::strerror(EISDIR));
  if (!S_ISREG(status.st_mode)) return Fault("Not a regular file");
  // What the host runs is what its user wrote: a script someone else owns,
  // or may still change, could say anything by the time it is read.
  if (status.st_uid != geteuid()) return Fault("Not run: the script belongs to another user");
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return Fault("Not run: other users may change the script");

  // One byte more than allowed tells a file that is too large, whatever its
  // size said when it was opened.
  ScriptText script;
  script.text.resize(kMaxScriptBytes + 1);
  size_t length = 0;
  while (length < script.text.size()) {
    const ssize_t n = read(file.Get(), script.text.data() + length, script.text.size() - length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fault(std::strerror(errno));
    if (n == 0) break;
    length += static_cast<size_t>(n);
  }
  if (length > kMaxScriptBytes)
    return Fault("File is larger than " + std::to_string(kMaxScriptBytes) + " bytes");
  script.text.resize(length);
  return script;
}

}  // namespace scripthost
