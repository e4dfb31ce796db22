#pragma once
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The system's open file: a descriptor on Linux, a HANDLE on Windows
// (platform/<os>/text_file_system.cpp). Deleting one closes it.
struct OpenFile;
struct OpenFileCloser {
  void operator()(OpenFile* file) const;
};
using OpenFilePtr = std::unique_ptr<OpenFile, OpenFileCloser>;

// A text file written in one go: Assign a name, Rewrite, WriteLn, Close.
// Output collects in a 128-byte buffer and reaches the disk at Close. Each of
// Rewrite, WriteLn and Close throws meter::EInOutError when it fails.
//
// Rewrite never follows a symbolic link, and replaces an existing file only
// when `mayReplace` accepts its content: anything else fails untouched, like
// a read-only file.
class TextFile {
 public:
  using ReplacePolicy = bool (*)(std::string_view existingContent);

  TextFile() = default;
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  ~TextFile();

  void Assign(std::string name);
  void Rewrite(ReplacePolicy mayReplace);
  void WriteLn(std::string_view line);
  void Close();
  // Deletes the file Rewrite made, unless something the replace policy would
  // refuse has taken its place since. Returns whether it was deleted; callers
  // may ignore it.
  bool Erase();

  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::string buffer_;
  OpenFilePtr file_;                    // while open
  ReplacePolicy mayReplace_ = nullptr;  // set by Rewrite, for Erase
};

}  // namespace platform
