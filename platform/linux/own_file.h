#pragma once
// The program's own files that it runs or loads (the script host, the
// accessibility bridge), opened once and checked on that open descriptor,
// then started or loaded from the same descriptor: the name they were found
// under may change between the check and the use, the open file cannot.
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class OwnFileKind {
  kProgram,  // started: an ELF file is checked whole, a script is left to its interpreter
  kLibrary,  // loaded into the program: it must be an ELF file this program can load whole
};

class OwnFile {
 public:
  OwnFile() = default;
  OwnFile(std::string where, std::string why) : path(std::move(where)), fault(std::move(why)) {}
  OwnFile(OwnFile&& other) noexcept;
  OwnFile& operator=(OwnFile&& other) noexcept;
  ~OwnFile();

  // The file found, or, when none is there, the first place looked at.
  std::string path;
  // Why it may not be used, for the user; empty when it may, or when none is
  // there.
  std::string fault;
  // Open read-only and close-on-exec while it may be used; -1 otherwise.
  int fd = -1;
  bool script = false;  // a program that starts "#!": its interpreter reads it by descriptor
};

// The first candidate that exists, opened without following a symbolic link
// and without waiting on a FIFO, if it may be used: a regular file owned by
// this user or the superuser that no one else may change, in a folder that is
// this user's or the superuser's and that no one else may change, and, where
// it is an ELF file, one built for this machine and not cut short. A
// candidate that exists but fails a rule ends the search with the fault.
// `what` names the file in a fault ("the script host").
OwnFile FindOwnFile(const std::vector<std::string>& candidates, const std::string& what,
                    OwnFileKind kind);

// Loads a library found by FindOwnFile from its descriptor; its handle, or
// nullptr and why not in `error`. The loader knows it by /proc/self/fd/N and
// would take a later library given the same name for it: the program loads
// one library so, once.
void* LoadOwnLibrary(const OwnFile& library, std::string& error);

// Starts a program found by FindOwnFile from its descriptor, in `directory`
// when not empty, with `args` (the first being the name it is given), never
// waited for: the kernel reaps it as it ends. Nothing of this program's but
// the standard streams reaches it. 0, or the errno why it did not start.
int StartOwnProgram(const OwnFile& program, const std::vector<std::string>& args,
                    const std::string& directory);

}  // namespace platform
