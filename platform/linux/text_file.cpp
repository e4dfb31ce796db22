#include "platform/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "meter/errors.h"

namespace platform {

namespace {

constexpr size_t kBufferSize = 128;
// Longer than anything this program writes; a bigger file is never its own.
constexpr size_t kLargestOwnFile = 64;

[[noreturn]] void Fail(const std::string& action, const std::string& name, const std::string& why,
                       int code) {
  throw meter::EInOutError("Cannot " + action + " " + name + ": " + why, code);
}

[[noreturn]] void FailErrno(const std::string& action, const std::string& name, int code) {
  Fail(action, name, std::strerror(code), code);
}

// Writes all of `data`, or returns the errno that stopped it.
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Whether an existing file is what this program left there: small, with the
// content the policy accepts. An empty file says nothing of who made it, so
// it counts only when it is this user's own.
bool IsOwn(const struct stat& st, std::string_view content, TextFile::ReplacePolicy mayReplace) {
  if (st.st_size > static_cast<off_t>(kLargestOwnFile)) return false;
  if (content.empty() && st.st_uid != geteuid()) return false;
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
    if (code == ELOOP) Fail("replace", name, "it is a symbolic link", code);
    FailErrno("replace", name, code);
  }
  auto refuse = [&](const char* why, int code) {
    close(fd);
    Fail("replace", name, why, code);
  };
  struct stat st {};
  if (fstat(fd, &st) != 0) refuse(std::strerror(errno), errno);
  if (!S_ISREG(st.st_mode)) refuse("it is not a regular file", EISDIR);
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
  if (ftruncate(fd, 0) != 0) refuse(std::strerror(errno), errno);
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

TextFile::~TextFile() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

void TextFile::Assign(std::string name) { name_ = std::move(name); }

void TextFile::Rewrite(ReplacePolicy mayReplace) {
  if (handle_ >= 0) {
    close(static_cast<int>(handle_));
    handle_ = -1;
  }
  buffer_.clear();
  mayReplace_ = nullptr;
  int fd = open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    fd = OpenExisting(name_, mayReplace);
  } else if (fd < 0) {
    FailErrno("create", name_, errno);
  }
  mayReplace_ = mayReplace;
  handle_ = fd;
}

void TextFile::WriteLn(std::string_view line) {
  if (handle_ < 0) Fail("write", name_, "the file is not open", EBADF);
  buffer_.append(line);
  buffer_.append("\r\n");
  if (buffer_.size() < kBufferSize) return;
  const int code = WriteAll(static_cast<int>(handle_), buffer_);
  buffer_.clear();
  if (code != 0) FailErrno("write", name_, code);
}

void TextFile::Close() {
  if (handle_ < 0) Fail("close", name_, "the file is not open", EBADF);
  const int fd = static_cast<int>(handle_);
  handle_ = -1;
  // The file is closed whether or not the buffered line gets out, so a failed
  // flush leaks no descriptor.
  int code = WriteAll(fd, buffer_);
  buffer_.clear();
  if (close(fd) != 0 && code == 0 && errno != EINTR) code = errno;
  if (code != 0) FailErrno("write", name_, code);
}

bool TextFile::Erase() {
  if (!mayReplace_) return false;
  const int fd = open(name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  char content[kLargestOwnFile + 1];
  // A second name of the file would keep it alive under that name: deleting
  // this one is no longer cleaning up after ourselves.
  const bool plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
                     st.st_size <= static_cast<off_t>(kLargestOwnFile);
  const ssize_t n = plain ? pread(fd, content, sizeof content, 0) : -1;
  close(fd);
  if (n < 0 || !IsOwn(st, std::string_view(content, static_cast<size_t>(n)), mayReplace_))
    return false;
  mayReplace_ = nullptr;
  return unlink(name_.c_str()) == 0;
}

}  // namespace platform
