// The meter's entry on Windows: create the main window and run until it closes.
#include <windows.h>

#include "platform/memory_status.h"
#include "ui/Unit1.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  TApplication application;
  application.Initialize();
  application.CreateForm(Form1, platform::QueryMemoryStatus);
  application.Run();
  return 0;
}
