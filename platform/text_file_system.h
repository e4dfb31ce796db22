#pragma once
// What platform/text_file.cpp asks of the system, one implementation per
// platform folder. Errors are the system's own codes (errno, GetLastError).
#include <string>
#include <string_view>

#include "platform/text_file.h"

namespace platform::file_system {

// The code a call on a file that is not open fails with.
extern const int kNotOpen;

// Creates `name`, or opens an existing file of that name for replacing, emptied,
// when `mayReplace` accepts it (see TextFile::Rewrite). Throws
// meter::EInOutError naming the fault.
OpenFilePtr CreateOrReplace(const std::string& name, TextFile::ReplacePolicy mayReplace);

// Writes all of `data`; 0, or the error that stopped it.
int WriteAll(OpenFile& file, std::string_view data);

// Closes the file; 0, or the error the system reported.
int Close(OpenFilePtr file);

// Whether `name` still holds, under that one name and not through a link,
// what `mayReplace` accepts.
bool HoldsOwnFile(const std::string& name, TextFile::ReplacePolicy mayReplace);

// Deletes `name`; whether it went.
bool Delete(const std::string& name);

// Throws meter::EInOutError: "Cannot <action> <name>: <the system's text>".
[[noreturn]] void Fail(const std::string& action, const std::string& name, int code);

}  // namespace platform::file_system
