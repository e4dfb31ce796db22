// The window under a fresh, empty home and XDG directories: after a few of its
// own ticks and a release (with small figures), nothing was created or changed
// in any of them, and the working directory is empty again (free.vbs came and
// went).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/children.h"
#include "tests/support/event_loop.h"
#include "tests/support/files.h"
#include "ui/Unit1.h"

namespace {

namespace fs = std::filesystem;

meter::MemoryFigures SmallMachine() { return {4194304, 2097152, 4194304, 2097152}; }

// Every entry under `dir` with its kind, size and modification time.
std::map<std::string, std::string> Listing(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // The working directory's own time changes with free.vbs; its content is
    // checked on its own.
    if (entry.path() == dir / "work") continue;
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    entries[fs::relative(entry.path(), dir).string()] =
        std::to_string(st.st_mode) + " " + std::to_string(st.st_size) + " " +
        std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
  }
  return entries;
}

TEST(NothingWritten, TicksAndAReleaseUnderAFreshHomeTouchNoFile) {
  char pattern[] = "/tmp/varevir-home-XXXXXX";
  const fs::path root = mkdtemp(pattern);
  const char* dirs[][2] = {{"HOME", "home"},
                           {"XDG_CONFIG_HOME", "home/.config"},
                           {"XDG_CACHE_HOME", "home/.cache"},
                           {"XDG_DATA_HOME", "home/.local/share"},
                           {"XDG_STATE_HOME", "home/.local/state"},
                           {"XDG_RUNTIME_DIR", "runtime"}};
  for (const auto& [variable, path] : dirs) {
    fs::create_directories(root / path);
    setenv(variable, (root / path).c_str(), 1);
  }
  fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directory(root / "work");
  const auto before = Listing(root);
  const fs::path previous = fs::current_path();
  fs::current_path(root / "work");
  {
    // What the script hosts say goes to a file outside the watched tree.
    test_support::CapturedStderr hosts(fs::temp_directory_path() /
                                       ("varevir-home-hosts-" + std::to_string(getpid())));
    TApplication application;
    application.Initialize();
    application.CreateForm(Form1, SmallMachine);
    Form1->Show();
    test_support::RunEventLoop(2500);  // the window's own ticks
    ASSERT_EQ(SpaceCountText, "419430");
    Form1->Button1->Click();
    test_support::RunEventLoop(200);
    EXPECT_EQ(ClickFreeTenths, 209715) << "the release ran";
    EXPECT_TRUE(test_support::WaitForNoChildren());
    EXPECT_EQ(hosts.Text(), "");
    application.Terminate();
    EXPECT_EQ(Form1, nullptr) << "Terminate clears the reference to the form it deleted";
    fs::remove(fs::temp_directory_path() / ("varevir-home-hosts-" + std::to_string(getpid())));
  }
  fs::current_path(previous);
  EXPECT_EQ(Listing(root), before);
  EXPECT_TRUE(fs::is_empty(root / "work")) << "free.vbs or another file was left behind";
  fs::remove_all(root);
}

}  // namespace
