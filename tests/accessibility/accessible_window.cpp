// The program as its entry runs it, its accessibility started by Run, but
// reading its figures from the file it is given instead of /proc/meminfo:
// the AT-SPI test writes a small machine's figures there, changes them to see
// a tick's change, and garbles them to open the error box.
#include <csignal>

#include "platform/linux/meminfo.h"
#include "ui/Unit1.h"

namespace {

const char* figuresFile = nullptr;

meter::MemoryFigures FromTheTestsFile() {
  return platform::FiguresFromMeminfo(platform::ReadMeminfo(figuresFile));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  figuresFile = argv[1];
  std::signal(SIGXFSZ, SIG_IGN);
  TApplication application;
  application.Initialize();
  application.CreateForm(Form1, FromTheTestsFile);
  application.Run();
  return 0;
}
