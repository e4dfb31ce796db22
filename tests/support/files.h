#pragma once
// Files and directories for tests that work where the program does: in its
// current directory.

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path);
void WriteFile(const fs::path& path, const std::string& text);

// A fresh directory under /tmp, removed with all it holds when this goes,
// whatever the test did to its permissions.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& tag);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const fs::path& Path() const { return path_; }

  // Writes `name` in the directory and returns its path.
  fs::path Write(const std::string& name, std::string_view bytes) const;

 private:
  fs::path path_;
};

// A scratch directory that is the current one while this lives; then the old
// one is current again.
class ScratchWorkingDirectory {
 public:
  explicit ScratchWorkingDirectory(const std::string& tag);
  ~ScratchWorkingDirectory();
  ScratchWorkingDirectory(const ScratchWorkingDirectory&) = delete;
  ScratchWorkingDirectory& operator=(const ScratchWorkingDirectory&) = delete;
  const fs::path& Path() const { return scratch_.Path(); }

 private:
  ScratchDirectory scratch_;
  fs::path previous_;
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
