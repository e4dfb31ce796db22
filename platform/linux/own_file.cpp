#include "platform/linux/own_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/linux/elf_image.h"

extern char** environ;

namespace platform {

namespace {

// A descriptor number above the standard streams: a program started with one
// of them closed must not take its own file for one.
int AboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  return moved;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool OwnedByUsOrTheSuperuser(const struct stat& st) {
  return st.st_uid == 0 || st.st_uid == geteuid();
}

bool WritableByOthers(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

std::string WhatItIs(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "something else";
}

// The file's first bytes, as many as the ELF check reads; a regular file
// gives them at once.
std::string Head(int fd) {
  char bytes[kElfHeadBytes];
  size_t have = 0;
  while (have < sizeof bytes) {
    const ssize_t n = pread(fd, bytes + have, sizeof bytes - have, static_cast<off_t>(have));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  return std::string(bytes, have);
}

// What is wrong with the open folder, in words that follow the name of a
// file in it; empty when nothing is.
std::string FolderFault(int folder) {
  struct stat st {};
  if (fstat(folder, &st) != 0) return std::string("could not be examined: ") + strerror(errno);
  if (!OwnedByUsOrTheSuperuser(st)) return "lies in a folder that belongs to another user";
  if (WritableByOthers(st)) return "lies in a folder that other users may change";
  return {};
}

// What is wrong with the open file `fd`, in words that follow its name;
// empty when nothing is.
std::string FileFault(int fd, OwnFileKind kind, bool& script) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::string("could not be examined: ") + strerror(errno);
  if (!S_ISREG(st.st_mode)) return "is " + WhatItIs(st.st_mode) + ", not a regular file";
  if (!OwnedByUsOrTheSuperuser(st)) return "belongs to another user";
  if (WritableByOthers(st)) return "may be changed by other users";
  const std::string head = Head(fd);
  if (kind == OwnFileKind::kLibrary || LooksLikeElf(head))
    return ElfImageFault(head, static_cast<uint64_t>(st.st_size));
  script = std::string_view(head).substr(0, 2) == "#!";
  return {};
}

}  // namespace

OwnFile::OwnFile(OwnFile&& other) noexcept
    : path(std::move(other.path)),
      fault(std::move(other.fault)),
      fd(std::exchange(other.fd, -1)),
      script(other.script) {}

OwnFile& OwnFile::operator=(OwnFile&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) close(fd);
    path = std::move(other.path);
    fault = std::move(other.fault);
    fd = std::exchange(other.fd, -1);
    script = other.script;
  }
  return *this;
}

OwnFile::~OwnFile() {
  if (fd >= 0) close(fd);
}

OwnFile FindOwnFile(const std::vector<std::string>& candidates, const std::string& what,
                    OwnFileKind kind) {
  if (candidates.empty()) return {{}, "no place to look for " + what};
  for (const std::string& candidate : candidates) {
    // Only whole paths: nothing is ever taken from the current directory.
    if (candidate.empty() || candidate[0] != '/')
      return {{}, what + " " + candidate + " is not a full path"};
    const size_t slash = candidate.rfind('/');
    const std::string folderPath = slash == 0 ? "/" : candidate.substr(0, slash);
    const std::string name = candidate.substr(slash + 1);
    const Descriptor folder(open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 && (errno == ENOENT || errno == ENOTDIR)) continue;
    if (folder.get() < 0)
      return {{}, what + " " + candidate + " could not be opened: " + strerror(errno)};
    // Never through a symbolic link, never waiting for a FIFO's writer.
    const int fd = openat(folder.get(), name.c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    const int openError = errno;
    if (fd < 0 && (openError == ENOENT || openError == ENOTDIR)) continue;
    OwnFile found(candidate, {});
    found.fd = AboveStandardStreams(fd);
    // The folder first: what lies in a folder others may change is nobody's
    // own, whatever it is.
    std::string fault = FolderFault(folder.get());
    if (fault.empty() && fd < 0)
      fault = openError == ELOOP ? std::string("is a symbolic link")
                                 : std::string("could not be opened: ") + strerror(openError);
    if (fault.empty() && found.fd < 0)
      fault = std::string("could not be opened: ") + strerror(errno);
    if (fault.empty()) fault = FileFault(found.fd, kind, found.script);
    if (!fault.empty()) return {{}, what + " " + candidate + " " + fault};
    return found;
  }
  return {candidates.front(), {}};
}

void* LoadOwnLibrary(const OwnFile& library, std::string& error) {
  if (!library.fault.empty()) {
    error = library.fault;
    return nullptr;
  }
  if (library.fd < 0) {
    error = library.path + ": " + strerror(ENOENT);
    return nullptr;
  }
  // The loader opens the descriptor's file itself, through /proc: the file
  // checked, whatever its name now stands for.
  const std::string byDescriptor = "/proc/self/fd/" + std::to_string(library.fd);
  if (access(byDescriptor.c_str(), F_OK) != 0) {
    error = library.path + " cannot be loaded without /proc";
    return nullptr;
  }
  void* handle = dlopen(byDescriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // The loader names the file as it was given; the user knows it by its path.
    error = dlerror();
    if (error.compare(0, byDescriptor.size(), byDescriptor) == 0)
      error.replace(0, byDescriptor.size(), library.path);
  }
  return handle;
}

}  // namespace platform
