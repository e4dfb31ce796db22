// What the program says when it must end at once: an exception nothing
// caught, or std::terminate called. One line, then it aborts, as it always
// did. It takes the place of the C++ runtime's default handler, of the same
// name, which would name the exception's type through a demangler of some
// 50 kB: defined here, neither is linked into the program nor mapped into
// its memory.
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>

void __gnu_cxx::__verbose_terminate_handler() {
  if (abi::__cxa_current_exception_type() == nullptr) {
    std::fputs("varevir: ended by std::terminate\n", stderr);
  } else {
    try {
      throw;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "varevir: ended by an exception nothing caught: %s\n", e.what());
    } catch (...) {
      std::fputs("varevir: ended by an exception nothing caught\n", stderr);
    }
  }
  std::abort();
}
