#include "platform/text_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "meter/errors.h"

namespace platform::file_system {

namespace {

// Longer than anything this program writes; a bigger file is never its own.
constexpr size_t kLargestOwnFile = 64;

// The script is read and written by its owner only: with a looser mode
// anybody could change what the ten hosts run between the write and the runs.
constexpr mode_t kPrivate = 0600;

[[noreturn]] void FailBecause(const std::string& action, const std::string& name,
                              const std::string& why, int code) {
  throw meter::EInOutError("Cannot " + action + " " + name + ": " + why, code);
}

// Whether an existing file is what this program left there: this user's
// own, small, with the content the policy accepts. Another user's file is
// never ours, whatever it holds: its owner may change it at any moment.
bool IsOwn(const struct stat& st, std::string_view content, TextFile::ReplacePolicy mayReplace) {
  if (st.st_uid != geteuid()) return false;
  if (st.st_size > static_cast<off_t>(kLargestOwnFile)) return false;
  return mayReplace(content);
}

// Opens an existing file for replacing, after checking that it is ours to
// replace. The checks run on the opened file itself, so the name cannot be
// swapped for another file between check and use.
int OpenExisting(const std::string& name, TextFile::ReplacePolicy mayReplace) {
  // O_NONBLOCK keeps a FIFO of that name from blocking the open.
  const int fd = open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    if (code == ELOOP) FailBecause("replace", name, "it is a symbolic link", code);
    Fail("replace", name, code);
  }
  auto refuse = [&](const char* why, int code) {
    close(fd);
    FailBecause("replace", name, why, code);
  };
  struct stat st {};
  if (fstat(fd, &st) != 0) refuse(std::strerror(errno), errno);
  if (!S_ISREG(st.st_mode)) refuse("it is not a regular file", EISDIR);
  if (st.st_uid != geteuid()) refuse("it belongs to another user", EACCES);
  // Even the superuser honours a file its owner made read-only.
  if ((st.st_mode & 0222) == 0) refuse("it is read-only", EACCES);
  if (st.st_nlink > 1) refuse("it has other names (hard links)", EEXIST);
  char content[kLargestOwnFile + 1];
  ssize_t n = 0;
  if (st.st_size <= static_cast<off_t>(kLargestOwnFile)) {
    do n = pread(fd, content, sizeof content, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0) refuse(std::strerror(errno), errno);
  }
  if (!IsOwn(st, std::string_view(content, static_cast<size_t>(n)), mayReplace))
    refuse("it was not written by this program", EEXIST);
  // Kept private from here on, whatever modes an older release gave it.
  if (fchmod(fd, kPrivate) != 0 || ftruncate(fd, 0) != 0) refuse(std::strerror(errno), errno);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

}  // namespace platform::file_system

namespace platform {

struct OpenFile {
  int fd;
};

void OpenFileCloser::operator()(OpenFile* file) const {
  close(file->fd);
  delete file;
}

}  // namespace platform

namespace platform::file_system {

const int kNotOpen = EBADF;

OpenFilePtr CreateOrReplace(const std::string& name, TextFile::ReplacePolicy mayReplace) {
  // The umask can only take bits away from kPrivate; fchmod puts back what it
  // took, so that even umask 277 leaves a file its owner can replace later.
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivate);
  if (fd < 0 && errno == EEXIST) {
    fd = OpenExisting(name, mayReplace);
  } else if (fd < 0) {
    Fail("create", name, errno);
  } else if (fchmod(fd, kPrivate) != 0) {
    const int code = errno;
    close(fd);
    unlink(name.c_str());
    Fail("create", name, code);
  }
  return OpenFilePtr(new OpenFile{fd});
}

int WriteAll(OpenFile& file, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(file.fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int Close(OpenFilePtr file) {
  const int fd = file->fd;
  delete file.release();
  return close(fd) != 0 && errno != EINTR ? errno : 0;
}

bool HoldsOwnFile(const std::string& name, TextFile::ReplacePolicy mayReplace) {
  const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  char content[kLargestOwnFile + 1];
  // A second name of the file would keep it alive under that name: deleting
  // this one is no longer cleaning up after ourselves.
  const bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                     st.st_size <= static_cast<off_t>(kLargestOwnFile);
  const ssize_t n = plain ? pread(fd, content, sizeof content, 0) : -1;
  close(fd);
  return n >= 0 && IsOwn(st, std::string_view(content, static_cast<size_t>(n)), mayReplace);
}

bool Delete(const std::string& name) { return unlink(name.c_str()) == 0; }

void Fail(const std::string& action, const std::string& name, int code) {
  FailBecause(action, name, std::strerror(code), code);
}

}  // namespace platform::file_system
