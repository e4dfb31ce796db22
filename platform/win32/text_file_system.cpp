#include "platform/text_file_system.h"

#include <windows.h>

#include <cstdint>

#include "meter/errors.h"
#include "platform/win32/system_message.h"

// The file's name goes to the system in the ANSI code page, as the shell is
// given it: the file written, launched and deleted is one and the same.

namespace platform::file_system {

namespace {

// Longer than anything this program writes; a bigger file is never its own.
constexpr DWORD kLargestOwnFile = 64;

[[noreturn]] void FailBecause(const std::string& action, const std::string& name,
                              const std::string& why, DWORD code) {
  throw meter::EInOutError("Cannot " + action + " " + name + ": " + why, static_cast<int>(code));
}

[[noreturn]] void FailCode(const std::string& action, const std::string& name, DWORD code) {
  FailBecause(action, name, SystemMessage(code), code);
}

// Why an existing file may not be replaced, from its attributes; nullptr when
// nothing in them stands in the way. The run-time library's own rewrite fails
// on read-only, hidden and system files alike.
const char* AttributeRefusal(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return "it is a symbolic link or junction";
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "it is a directory";
  if (attributes & FILE_ATTRIBUTE_READONLY) return "it is read-only";
  if (attributes & FILE_ATTRIBUTE_HIDDEN) return "it is a hidden file";
  if (attributes & FILE_ATTRIBUTE_SYSTEM) return "it is a system file";
  return nullptr;
}

// Reads a file that is small enough to be one this program wrote; false for
// anything else (a link, a directory, a device, a file with other names, a
// bigger file).
bool ReadSmallFile(HANDLE file, std::string& content) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info) || AttributeRefusal(info.dwFileAttributes) ||
      GetFileType(file) != FILE_TYPE_DISK || info.nNumberOfLinks > 1 || info.nFileSizeHigh != 0 ||
      info.nFileSizeLow > kLargestOwnFile)
    return false;
  char buffer[kLargestOwnFile + 1];
  DWORD read = 0;
  if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) return false;
  content.assign(buffer, read);
  return true;
}

// Opens an existing file for replacing, after checking that it is ours to
// replace. The checks run on the opened file itself, so the name cannot be
// swapped for another file between check and use.
HANDLE OpenExisting(const std::string& name, TextFile::ReplacePolicy mayReplace) {
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Say what kind of file is in the way, where the attributes tell.
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && AttributeRefusal(attributes))
      FailBecause("replace", name, AttributeRefusal(attributes), ERROR_ACCESS_DENIED);
    FailCode("replace", name, code);
  }
  auto refuse = [&](const std::string& why, DWORD code) {
    CloseHandle(file);
    FailBecause("replace", name, why, code);
  };
  auto refuseWithSystemReason = [&] {
    const DWORD code = GetLastError();
    refuse(SystemMessage(code), code);
  };
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) refuseWithSystemReason();
  if (const char* why = AttributeRefusal(info.dwFileAttributes)) refuse(why, ERROR_ACCESS_DENIED);
  if (GetFileType(file) != FILE_TYPE_DISK) refuse("it is not a regular file", ERROR_ACCESS_DENIED);
  // Rewriting in place would change what the file's other names hold too.
  if (info.nNumberOfLinks > 1) refuse("it has other names (hard links)", ERROR_FILE_EXISTS);
  if (info.nFileSizeHigh != 0 || info.nFileSizeLow > kLargestOwnFile)
    refuse("it was not written by this program", ERROR_FILE_EXISTS);
  char content[kLargestOwnFile + 1];
  DWORD read = 0;
  if (!ReadFile(file, content, sizeof content, &read, nullptr)) refuseWithSystemReason();
  if (!mayReplace(std::string_view(content, read)))
    refuse("it was not written by this program", ERROR_FILE_EXISTS);
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      !SetEndOfFile(file))
    refuseWithSystemReason();
  return file;
}

}  // namespace

}  // namespace platform::file_system

namespace platform {

struct OpenFile {
  HANDLE handle;
};

void OpenFileCloser::operator()(OpenFile* file) const {
  CloseHandle(file->handle);
  delete file;
}

}  // namespace platform

namespace platform::file_system {

const int kNotOpen = ERROR_INVALID_HANDLE;

OpenFilePtr CreateOrReplace(const std::string& name, TextFile::ReplacePolicy mayReplace) {
  // A link of that name is an existing file in its own right, never the way
  // to another one.
  HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) FailCode("create", name, code);
    file = OpenExisting(name, mayReplace);
  }
  return OpenFilePtr(new OpenFile{file});
}

int WriteAll(OpenFile& file, std::string_view data) {
  while (!data.empty()) {
    DWORD written = 0;
    const DWORD chunk = data.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(data.size());
    if (!WriteFile(file.handle, data.data(), chunk, &written, nullptr))
      return static_cast<int>(GetLastError());
    if (written == 0) return ERROR_WRITE_FAULT;
    data.remove_prefix(written);
  }
  return ERROR_SUCCESS;
}

int Close(OpenFilePtr file) {
  HANDLE handle = file->handle;
  delete file.release();
  return CloseHandle(handle) ? ERROR_SUCCESS : static_cast<int>(GetLastError());
}

bool HoldsOwnFile(const std::string& name, TextFile::ReplacePolicy mayReplace) {
  // Opened, not through a link, only to see what the name holds now; every
  // sharing mode, so as not to get in the way of a script host reading it.
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::string content;
  const bool readable = ReadSmallFile(file, content);
  CloseHandle(file);
  return readable && mayReplace(content);
}

bool Delete(const std::string& name) { return DeleteFileA(name.c_str()) != 0; }

void Fail(const std::string& action, const std::string& name, int code) {
  FailCode(action, name, static_cast<DWORD>(code));
}

}  // namespace platform::file_system
