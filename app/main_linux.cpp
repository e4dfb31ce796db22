// The meter's entry on Linux: create the main window and run until it closes.
#include <csignal>

#include "platform/memory_status.h"
#include "ui/Unit1.h"

int main() {
  // A write refused for the file size limit must fail with an error the user
  // sees, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);
  TApplication application;
  application.Initialize();
  application.CreateForm(Form1, platform::QueryMemoryStatus);
  application.Run();
  return 0;
}
