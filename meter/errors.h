#pragma once
#include <stdexcept>
#include <string>

namespace meter {

// A failed input/output check on a text file: names the operation, the file and
// the system's reason. It leaves the event handler and reaches the application's
// default handler, which shows it.
class EInOutError : public std::runtime_error {
 public:
  EInOutError(const std::string& what, int errorCode)
      : std::runtime_error(what), errorCode_(errorCode) {}
  int ErrorCode() const { return errorCode_; }

 private:
  int errorCode_;
};

// The memory status could not be read or made sense of.
class EMemoryStatusError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace meter
