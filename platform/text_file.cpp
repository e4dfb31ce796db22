// The text file's buffering and its Close, the same on every platform; the
// system calls are in platform/<os>/text_file_system.cpp.
#include "platform/text_file.h"

#include "meter/errors.h"
#include "platform/text_file_system.h"

namespace platform {

namespace {

constexpr size_t kBufferSize = 128;

[[noreturn]] void FailNotOpen(const std::string& action, const std::string& name) {
  throw meter::EInOutError("Cannot " + action + " " + name + ": the file is not open",
                           file_system::kNotOpen);
}

}  // namespace

TextFile::~TextFile() = default;

void TextFile::Assign(std::string name) { name_ = std::move(name); }

void TextFile::Rewrite(ReplacePolicy mayReplace) {
  file_.reset();
  buffer_.clear();
  mayReplace_ = nullptr;
  file_ = file_system::CreateOrReplace(name_, mayReplace);
  mayReplace_ = mayReplace;
}

void TextFile::WriteLn(std::string_view line) {
  if (!file_) FailNotOpen("write", name_);
  buffer_.append(line);
  buffer_.append("\r\n");
  if (buffer_.size() < kBufferSize) return;
  const int code = file_system::WriteAll(*file_, buffer_);
  buffer_.clear();
  if (code != 0) file_system::Fail("write", name_, code);
}

void TextFile::Close() {
  if (!file_) FailNotOpen("close", name_);
  // The file is closed whether or not the buffered line gets out, so a failed
  // flush leaks no handle.
  int code = file_system::WriteAll(*file_, buffer_);
  buffer_.clear();
  const int closed = file_system::Close(std::move(file_));
  if (code == 0) code = closed;
  if (code != 0) file_system::Fail("write", name_, code);
}

bool TextFile::Erase() {
  if (!mayReplace_ || !file_system::HoldsOwnFile(name_, mayReplace_)) return false;
  mayReplace_ = nullptr;
  return file_system::Delete(name_);
}

}  // namespace platform
