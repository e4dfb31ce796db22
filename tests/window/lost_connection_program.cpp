// The window with small figures (a 4 MiB machine) that clicks its own button
// after its first tick: the test of a lost X connection takes the display
// away from it during the click's wait, or, with --behind-a-box, while the
// click waits on a box that says its script host cannot be started.
#include <sched.h>
#include <sys/mount.h>

#include <cstring>
#include <filesystem>

#include "tests/support/event_loop.h"
#include "ui/Unit1.h"

namespace {
meter::MemoryFigures SmallMachine() { return {4194304, 2097152, 4194304, 2097152}; }

// The script host beside the program disappears: its folder is an empty one
// in a mount namespace of this process's own.
bool HideTheScriptHost() {
  const auto folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("none", folder.c_str(), "tmpfs", 0, nullptr) == 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--behind-a-box") == 0 && !HideTheScriptHost()) return 77;
  TApplication application;
  application.Initialize();
  application.CreateForm(Form1, SmallMachine);
  Form1->Show();
  while (SpaceCountText.empty()) test_support::RunEventLoop(50);
  Form1->Button1->Click();
  application.Run();
  return 0;
}
