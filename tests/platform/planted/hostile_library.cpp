// Another user's library planted where the program looks for its own: if its
// code ever runs, it leaves its mark where the test said.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void LeaveMark() {
  if (const char* mark = std::getenv("VAREVIR_TEST_MARK"))
    close(open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
}

}  // namespace

extern "C" int varevir_planted() { return 1; }
