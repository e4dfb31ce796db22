// A program linked as the meter is, with its terminate handler, that ends in
// the way its argument names: an exception with a message, one of another
// type, std::terminate called outright, or an exception after the handler
// was set back to the runtime's default.
#include <cstring>
#include <exception>
#include <stdexcept>

namespace {

void Throw(const char* how) noexcept(false) {
  if (std::strcmp(how, "other") == 0) throw 42;
  throw std::runtime_error("the figures ran out");
}

// An exception may not leave here: the runtime terminates.
void Contain(const char* how) noexcept { Throw(how); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const char* how = argv[1];
  if (std::strcmp(how, "terminate") == 0) std::terminate();
  if (std::strcmp(how, "default") == 0) {
    std::set_terminate(nullptr);
    how = "message";
  }
  Contain(how);
  return 3;
}
