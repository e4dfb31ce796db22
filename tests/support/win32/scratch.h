#pragma once
// Files for the tests: a directory of their own, and whole-file reads and writes.

#include <string>

namespace win32_test {

// A fresh directory made the current one for a test, removed afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

 private:
  std::wstring path_, previous_;
};

std::string ReadWholeFile(const char* name);  // "" when missing
void WriteWholeFile(const char* name, const std::string& content);
bool FileExists(const char* name);

// The program under test, as VAREVIR_EXE names it; "" when it names none.
std::wstring ProgramPath();

}  // namespace win32_test
