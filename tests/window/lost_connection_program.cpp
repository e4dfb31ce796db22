// The window with small figures (a 4 MiB machine) that clicks its own button
// after its first tick: the test of a lost X connection takes the display
// away from it during the click's wait.
#include "tests/support/event_loop.h"
#include "ui/Unit1.h"

namespace {
meter::MemoryFigures SmallMachine() { return {4194304, 2097152, 4194304, 2097152}; }
}  // namespace

int main() {
  QueryMemoryStatus = SmallMachine;
  TApplication application;
  application.Initialize();
  application.CreateForm(Form1);
  Form1->Show();
  while (SpaceCountText.empty()) test_support::RunEventLoop(50);
  Form1->Button1->Click();
  application.Run();
  return 0;
}
