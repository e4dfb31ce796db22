#pragma once
// Files and directories for tests that work where the program does: in its
// current directory.

#include <filesystem>
#include <string>

namespace test_support {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& text);

// A fresh directory under /tmp, the current directory while this lives; then
// the old one is current again and the scratch one is removed, whatever the
// test did to its permissions.
class ScratchWorkingDirectory {
 public:
  explicit ScratchWorkingDirectory(const std::string& tag);
  ~ScratchWorkingDirectory();
  ScratchWorkingDirectory(const ScratchWorkingDirectory&) = delete;
  ScratchWorkingDirectory& operator=(const ScratchWorkingDirectory&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_, previous_;
};

// Standard error goes to `log` while this lives: what started programs say
// there can be read afterwards.
class CapturedStderr {
 public:
  explicit CapturedStderr(fs::path log);
  ~CapturedStderr();
  CapturedStderr(const CapturedStderr&) = delete;
  CapturedStderr& operator=(const CapturedStderr&) = delete;
  std::string Text() const { return ReadFile(log_); }

 private:
  fs::path log_;
  int saved_;
};

}  // namespace test_support
