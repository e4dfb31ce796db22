// Runs the real host program the way the meter starts it: `varevir-scripthost
// free.vbs` in the script's directory. Every count here is small; the largest
// run takes 4 MB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <string>
#include <vector>

#include "tests/support/emulator.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kHost = VAREVIR_SCRIPTHOST_PATH;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

class HostProgram : public testing::Test {
 protected:
  // A fresh directory per test, for scripts to be written to.
  test_support::ScratchDirectory scratch_{"scripthost"};

  // Starts `argv` in the scratch directory and waits for its exit status.
  Outcome RunIn(std::vector<std::string> argv) {
    const std::string outPath = (scratch_.Path() / "stdout.txt").string();
    const std::string errPath = (scratch_.Path() / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, scratch_.Path().c_str());
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT, 0600);
    std::vector<char*> args;
    for (auto& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    Outcome outcome;
    if (spawned != 0) {
      ADD_FAILURE() << "cannot start " << args[0];
      return outcome;
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    outcome.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    outcome.out = test_support::ReadFile(outPath);
    outcome.err = test_support::ReadFile(errPath);
    return outcome;
  }

  Outcome RunHost() { return RunIn({kHost, "free.vbs"}); }

  // Runs the host under a resource limit set by the shell, e.g. "ulimit -v 65536".
  // Callers skip first where such a limit cannot hold (LimitsCannotHold).
  Outcome RunHostLimited(const std::string& limit) {
    return RunIn({"/bin/sh", "-c", limit + " && exec \"$0\" free.vbs", kHost});
  }
};

// Why the limits cannot hold here, or "". AddressSanitizer reserves
// terabytes of address space for its shadow memory when the host starts, and
// its allocator maps memory instead of growing the data segment: under it,
// neither limit says anything about the host. Under qemu-user the limits
// bind the emulator, whose code translator alone maps 128 MiB.
std::string LimitsCannotHold() {
#if defined(__SANITIZE_ADDRESS__)
  return "the host is built with AddressSanitizer, which cannot start under an address-space "
         "limit";
#else
  return test_support::EmulatorCannot(
      "whose own code buffer outgrows the address-space limit the host is tested under");
#endif
}

struct Run {
  std::string name;
  std::string script;
  int status;
  std::string err;
};

class ScriptRun : public HostProgram, public testing::WithParamInterface<Run> {};

TEST_P(ScriptRun, ExitsAndReportsAsExpected) {
  scratch_.Write("free.vbs", GetParam().script);
  const Outcome outcome = RunHost();
  EXPECT_EQ(outcome.status, GetParam().status);
  EXPECT_EQ(outcome.err, GetParam().err);
  EXPECT_EQ(outcome.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptRun,
    testing::Values(
        Run{"SmallCount", "FreeMem = Space(1000)\r\n", 0, ""},
        Run{"TwoMillion", "FreeMem = Space(2000000)\r\n", 0, ""},
        Run{"ZeroCount", "FreeMem = Space(0)\r\n", 0, ""},
        Run{"EmptyCount", "FreeMem = Space()\r\n", 1,
            "varevir-scripthost: free.vbs:1:1: Wrong number of arguments or invalid property "
            "assignment: 'Space'\n"},
        Run{"NegativeCount", "FreeMem = Space(-1)\r\n", 1,
            "varevir-scripthost: free.vbs:1:1: Invalid procedure call or argument: 'Space'\n"},
        Run{"Overflow", "FreeMem = Space(2147483648)\r\n", 1,
            "varevir-scripthost: free.vbs:1:1: Overflow: 'Space'\n"},
        Run{"NotAStatement", "Hello, world\r\n", 1,
            "varevir-scripthost: free.vbs:1:6: Expected '='\n"},
        Run{"TwoStatements", "FreeMem = Space(1)\r\nFreeMem = Space(1)\r\n", 1,
            "varevir-scripthost: free.vbs:2:1: Expected end of script\n"},
        Run{"LargerThanTheHostReads", std::string(4097, ' '), 1,
            "varevir-scripthost: free.vbs: File is larger than 4096 bytes\n"}),
    [](const auto& p) { return p.param.name; });

TEST_F(HostProgram, AMissingScriptGivesTheSystemsReason) {
  const Outcome outcome = RunHost();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "varevir-scripthost: free.vbs: No such file or directory\n");
}

TEST_F(HostProgram, ADirectoryIsNoScript) {
  std::filesystem::create_directory(scratch_.Path() / "free.vbs");
  const Outcome outcome = RunHost();
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "varevir-scripthost: free.vbs: Is a directory\n");
}

// The meter's own line, in a file the host must not trust.
struct Untrusted {
  const char* name;
  void (*make)(const fs::path& script);
  const char* reason;
  bool needsRoot = false;
};

void PrintTo(const Untrusted& u, std::ostream* os) { *os << u.name; }

class UntrustedScript : public HostProgram, public testing::WithParamInterface<Untrusted> {};

TEST_P(UntrustedScript, IsNotRunAndTakesNoMemory) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs the superuser";
  if (const std::string why = LimitsCannotHold(); !why.empty()) GTEST_SKIP() << why;
  GetParam().make(scratch_.Path() / "free.vbs");
  // Far more than the limit allows: a host that ran it would be refused memory.
  const Outcome outcome = RunHostLimited("ulimit -v 65536");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, std::string("varevir-scripthost: free.vbs: ") + GetParam().reason + "\n");
}

constexpr const char* kLine = "FreeMem = Space(1000000000)\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, UntrustedScript,
    testing::Values(Untrusted{"SymbolicLink",
                              [](const fs::path& script) {
                                test_support::WriteFile(script.parent_path() / "real.vbs", kLine);
                                fs::create_symlink("real.vbs", script);
                              },
                              "Not run: the script is a symbolic link"},
                    Untrusted{"WritableByTheGroup",
                              [](const fs::path& script) {
                                test_support::WriteFile(script, kLine);
                                fs::permissions(script, fs::perms::group_write,
                                                fs::perm_options::add);
                              },
                              "Not run: other users may change the script"},
                    Untrusted{"WritableByAll",
                              [](const fs::path& script) {
                                test_support::WriteFile(script, kLine);
                                fs::permissions(script, fs::perms::all);
                              },
                              "Not run: other users may change the script"},
                    Untrusted{"AnotherUsers",
                              [](const fs::path& script) {
                                test_support::WriteFile(script, kLine);
                                fs::permissions(script,
                                                fs::perms::owner_read | fs::perms::owner_write);
                                if (chown(script.c_str(), 1501, 1501) != 0)
                                  ADD_FAILURE() << "chown";
                              },
                              "Not run: the script belongs to another user", true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(HostProgram, WantsExactlyOneScript) {
  const Outcome outcome = RunIn({kHost});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err, "usage: varevir-scripthost SCRIPT.vbs\n");
}

// The limits make the system refuse the memory long before any is taken: the
// address space for the whole string under -v, the first 16 MiB chunk under -d.
TEST_F(HostProgram, MemoryTheSystemRefusesIsOutOfMemory) {
  if (const std::string why = LimitsCannotHold(); !why.empty()) GTEST_SKIP() << why;
  scratch_.Write("free.vbs", "FreeMem = Space(50000000)\r\n");
  for (const char* limit : {"ulimit -v 65536", "ulimit -d 16384"}) {
    const Outcome outcome = RunHostLimited(limit);
    EXPECT_EQ(outcome.status, 1) << limit;
    EXPECT_EQ(outcome.err, "varevir-scripthost: free.vbs:1:1: Out of memory: 'Space'\n") << limit;
  }
}

}  // namespace
