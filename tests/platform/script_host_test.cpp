// Where the program looks for its script host: only where its own build or
// install put one, never in the current directory.
#include "platform/linux/script_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/executable_path.h"
#include "platform/shell.h"
#include "tests/support/emulator.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using Candidates = std::vector<std::string>;
// Passed to the search as an argument, so the expected lists below hold wherever the build's own
// kInstalledScriptHost points.
constexpr const char* kInstalled = "/opt/v/libexec/varevir/varevir-scripthost";

// One row: the executable's path as the system reported it, empty when unknown, and the full list
// of places to look, in order.
struct Location {
  const char* name;
  std::string executable;
  Candidates candidates;
};

void PrintTo(const Location& l, std::ostream* os) { *os << l.name; }

class CandidatesTest : public testing::TestWithParam<Location> {};

// Whole vectors are compared, so an extra candidate or a changed order fails as much as a missing
// one.
TEST_P(CandidatesTest, AreBesideTheProgramOrTheInstalledHostOnly) {
  EXPECT_EQ(platform::ScriptHostCandidates(GetParam().executable, kInstalled),
            GetParam().candidates);
}

// An absolute executable path yields two candidates and leaves out the installed one; an empty or
// relative path yields the installed one alone. Paths are compared as text, so ".." stays
// uncollapsed: "/varevir" has an empty folder part, which gives
// "/../libexec/varevir/varevir-scripthost".
INSTANTIATE_TEST_SUITE_P(
    Locations, CandidatesTest,
    testing::Values(Location{"BuildTree",
                             "/src/build/bin/varevir",
                             {"/src/build/bin/varevir-scripthost",
                              "/src/build/bin/../libexec/varevir/varevir-scripthost"}},
                    Location{"AtTheRoot",
                             "/varevir",
                             {"/varevir-scripthost", "/../libexec/varevir/varevir-scripthost"}},
                    // No /proc, or a path the system would not give whole.
                    Location{"Unknown", "", {kInstalled}},
                    // Relative to whatever directory is current: never.
                    Location{"Relative", "varevir", {kInstalled}},
                    Location{"RelativeWithDirectory", "bin/varevir", {kInstalled}}),
    [](const auto& p) { return std::string(p.param.name); });

class FindScriptHostTest : public testing::Test {
 protected:
  // The permissions replace the file's whole mode, so neither the umask nor bits from an earlier
  // call in the same test remain.
  fs::path Host(fs::perms perms) {
    const fs::path host = dir_.Write("varevir-scripthost", "#!/bin/sh\n");
    fs::permissions(host, perms);
    return host;
  }
  test_support::ScratchDirectory dir_{"scripthost-search"};
};

TEST_F(FindScriptHostTest, TakesTheFirstThatExists) {
  const fs::path host = Host(fs::perms::owner_all);
  const auto found = platform::FindScriptHost({(dir_.Path() / "none").string(), host.string()});
  EXPECT_EQ(found.path, host.string());
  EXPECT_EQ(found.fault, "");
}

TEST_F(FindScriptHostTest, WithoutOneTheFirstIsStartedAndFailsAsTheSystemSays) {
  const std::string missing = (dir_.Path() / "none").string();
  // With no candidate present the path still comes back, which leaves the error to the attempt to
  // start it.
  EXPECT_EQ(platform::FindScriptHost({missing}).path, missing);
}

TEST_F(FindScriptHostTest, RefusesAHostThatOthersMayChange) {
  // One bit at a time, modes 0720 and 0702, so that a check covering only the group or only the
  // others fails here.
  for (const fs::perms writable : {fs::perms::group_write, fs::perms::others_write}) {
    const fs::path host = Host(fs::perms::owner_all | writable);
    const auto found = platform::FindScriptHost({host.string()});
    // A refused host leaves no path, only the fault, so a caller has nothing to start.
    EXPECT_EQ(found.path, "");
    EXPECT_EQ(found.fault, "the script host " + host.string() + " may be changed by other users");
  }
}

TEST_F(FindScriptHostTest, RefusesAnotherUsersHost) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to give a file away";
  const fs::path host = Host(fs::perms::owner_all);
  // The mode stays 0700, so ownership is the only thing left to refuse.
  ASSERT_EQ(chown(host.c_str(), 1501, 1501), 0);
  EXPECT_EQ(platform::FindScriptHost({host.string()}).fault,
            "the script host " + host.string() + " belongs to another user");
}

// Without /proc the program cannot tell where it runs from: a host planted in
// the current directory must not run, and the click says why nothing did.
[[noreturn]] void OpenWithoutProc(const fs::path& marker) {
  // Runs in the death test's child and reports by exit code: 90 to 93 mean the setup failed, 1
  // that the planted host ran, 2 or 3 that the message was wrong.
  if (unshare(CLONE_NEWNS) != 0) _exit(90);
  // A new namespace keeps shared propagation from the old one; unless it is made private first,
  // the mount over /proc could spread to the whole machine.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(91);
  if (mount("none", "/proc", "tmpfs", 0, nullptr) != 0) _exit(92);
  if (!platform::ExecutablePath().empty()) _exit(93);
  std::string said;
  platform::ShellOpen({}, meter::ScriptOpenRequest(),
                      [&](const std::string& message) { said = message; });
  usleep(300000);  // time for a started host to leave its mark
  if (fs::exists(marker)) _exit(1);
  const std::string expected =
      "Cannot open free.vbs: the program cannot tell where it runs from (no /proc/self/exe), "
      "and no script host is installed at " +
      std::string(platform::kInstalledScriptHost) + ".";
  // On a machine with a host installed there the message cannot be expected; the click must then
  // report nothing.
  if (fs::exists(platform::kInstalledScriptHost)) _exit(said.empty() ? 0 : 3);
  _exit(said == expected ? 0 : 2);
}

TEST(NoProcTest, NothingInTheCurrentDirectoryRuns) {
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser for a mount namespace";
  // The emulator itself answers for /proc/self/exe, from its own records.
  const std::string emulated =
      test_support::EmulatorCannot("which knows its program's path without /proc");
  if (!emulated.empty()) GTEST_SKIP() << emulated;
  test_support::ScratchWorkingDirectory dir{"noproc"};
  const fs::path marker = dir.Path() / "planted-host-ran";
  test_support::WriteFile("varevir-scripthost", "#!/bin/sh\ntouch '" + marker.string() + "'\n");
  // It must be executable, or a search of the current directory would fail to start it and the
  // test would pass for the wrong reason.
  fs::permissions("varevir-scripthost", fs::perms::owner_all);
  test_support::WriteFile("free.vbs", "FreeMem = Space(1)\r\n");
  // The child alone loses /proc; the test process keeps its own mounts.
  EXPECT_EXIT(OpenWithoutProc(marker), testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
