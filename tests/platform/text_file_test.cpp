#include "platform/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "meter/errors.h"
#include "meter/script.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kOwnLine = "FreeMem = Space(100)\r\n";
constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

using test_support::ReadFile;
using test_support::WriteFile;

int OpenDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Each test works in a fresh directory of its own, as the program works in
// its current directory.
class ScriptFileTest : public testing::Test {
 protected:
  void SetUp() override { file_.Assign(meter::kScriptName); }
  void WriteScript(const std::string& line) {
    file_.Rewrite(meter::IsOwnScript);
    file_.WriteLn(line);
    file_.Close();
  }
  // The message of the input/output error that `step` raises.
  template <class Step>
  std::string FailureOf(Step step) {
    try {
      step();
    } catch (const meter::EInOutError& e) {
      return e.what();
    }
    return "(no error)";
  }

  [[noreturn]] void CreateAsOrdinaryUser() {
    if (geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) _exit(3);
    const std::string message = FailureOf([&] { file_.Rewrite(meter::IsOwnScript); });
    _exit(message == "Cannot create free.vbs: Permission denied" ? 0 : 1);
  }
  [[noreturn]] void CloseOnAFullDisk() {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit tiny{10, 10};  // the disk is "full" after ten bytes
    setrlimit(RLIMIT_FSIZE, &tiny);
    const int before = OpenDescriptors();
    file_.Rewrite(meter::IsOwnScript);
    file_.WriteLn("FreeMem = Space(26843545)");
    const std::string message = FailureOf([&] { file_.Close(); });
    if (message != "Cannot write free.vbs: File too large") _exit(1);
    _exit(OpenDescriptors() == before ? 0 : 2);
  }

  test_support::ScratchWorkingDirectory dir_{"textfile"};
  platform::TextFile file_;
};

TEST_F(ScriptFileTest, WritesExactlyTheLineAndItsCrLfOnlyAtClose) {
  file_.Rewrite(meter::IsOwnScript);
  file_.WriteLn("FreeMem = Space(26843545)");
  EXPECT_EQ(fs::file_size("free.vbs"), 0u) << "the line waits in the buffer until Close";
  file_.Close();
  EXPECT_EQ(ReadFile("free.vbs"), "FreeMem = Space(26843545)\r\n");
}

// Everything in the scratch directory: kind, permissions, owner, number of
// names and content of each entry. Equal snapshots: nothing was touched.
std::string Snapshot() {
  std::string text;
  for (const auto& entry : fs::directory_iterator(".")) {
    struct stat st {};
    lstat(entry.path().c_str(), &st);
    text += entry.path().filename().string() + " mode " + std::to_string(st.st_mode) + " uid " +
            std::to_string(st.st_uid) + " links " + std::to_string(st.st_nlink);
    if (S_ISREG(st.st_mode)) text += " [" + ReadFile(entry.path()) + "]";
    if (S_ISLNK(st.st_mode)) text += " -> " + fs::read_symlink(entry.path()).string();
    text += "\n";
  }
  return text;
}

constexpr uid_t kSomeoneElse = 65534;

void OwnedBySomeoneElse(const char* path) {
  if (chown(path, kSomeoneElse, kSomeoneElse) != 0) FAIL() << "cannot chown " << path;
}

// A free.vbs that is there before the click, and what Rewrite must make of
// it: replace it with the new line, or refuse it with this message and leave
// it and everything around it as it was.
struct Existing {
  const char* name;
  void (*make)();
  const char* refusal;     // nullptr: it is the program's own leftover
  bool needsRoot = false;  // only the superuser can give a file to someone else
};

void PrintTo(const Existing& c, std::ostream* os) { *os << c.name; }

constexpr const char* kForeign = "Cannot replace free.vbs: it was not written by this program";
constexpr const char* kOtherUsers = "Cannot replace free.vbs: it belongs to another user";

const Existing kExisting[] = {
    // What earlier releases leave: the whole line, or a beginning of it when
    // the disk filled up, down to nothing.
    {"OwnLine", [] { WriteFile("free.vbs", kOwnLine); }, nullptr},
    {"OwnLineCutShort", [] { WriteFile("free.vbs", "FreeMem = Spa"); }, nullptr},
    {"EmptyOfThisUser", [] { WriteFile("free.vbs", ""); }, nullptr},
    // Another user's file is never ours, whatever it holds: its owner could
    // change the line between our write and the hosts' reads.
    {"OwnLineOfAnotherUser",
     [] {
       WriteFile("free.vbs", kOwnLine);
       OwnedBySomeoneElse("free.vbs");
     },
     kOtherUsers, true},
    {"EmptyOfAnotherUser",
     [] {
       WriteFile("free.vbs", "");
       OwnedBySomeoneElse("free.vbs");
     },
     kOtherUsers, true},
    // Ours, left open to everyone by an older release: replaced, and private.
    {"OwnLineWritableByAll",
     [] {
       WriteFile("free.vbs", kOwnLine);
       fs::permissions("free.vbs", fs::perms::all);
     },
     nullptr},
    {"Foreign", [] { WriteFile("free.vbs", "MsgBox \"mi script\"\r\n"); }, kForeign},
    {"OwnLineThenMore", [] { WriteFile("free.vbs", std::string(kOwnLine) + "WScript.Echo 1\r\n"); },
     kForeign},
    {"BiggerThanAnyOwnLine", [] { WriteFile("free.vbs", std::string(4096, ' ')); }, kForeign},
    // Rewriting in place would change the other name's content too.
    {"HardLinkedOwnLine",
     [] {
       WriteFile("other.vbs", "FreeMem = Space(5)\r\n");
       fs::create_hard_link("other.vbs", "free.vbs");
     },
     "Cannot replace free.vbs: it has other names (hard links)"},
    {"SymbolicLinkToOwnLine",
     [] {
       WriteFile("target.txt", kOwnLine);
       fs::create_symlink("target.txt", "free.vbs");
     },
     "Cannot replace free.vbs: it is a symbolic link"},
    // Nothing gets created where a dangling link points.
    {"DanglingSymbolicLink", [] { fs::create_symlink("elsewhere.vbs", "free.vbs"); },
     "Cannot replace free.vbs: it is a symbolic link"},
    // Even the superuser honours a file its owner made read-only.
    {"ReadOnlyOwnLine",
     [] {
       WriteFile("free.vbs", kOwnLine);
       fs::permissions("free.vbs", fs::perms::owner_read | fs::perms::group_read);
     },
     "Cannot replace free.vbs: it is read-only"},
    {"Directory", [] { fs::create_directory("free.vbs"); },
     "Cannot replace free.vbs: Is a directory"},
    // A pipe must not block the open.
    {"Fifo", [] { ASSERT_EQ(mkfifo("free.vbs", 0666), 0); },
     "Cannot replace free.vbs: it is not a regular file"},
};

class ExistingScriptFileTest : public ScriptFileTest,
                               public testing::WithParamInterface<Existing> {};

TEST_P(ExistingScriptFileTest, IsReplacedOnlyWhenItIsTheProgramsOwn) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs the superuser";
  GetParam().make();
  const std::string before = Snapshot();
  const std::string message = FailureOf([&] { WriteScript("FreeMem = Space(7)"); });
  if (GetParam().refusal) {
    EXPECT_EQ(message, GetParam().refusal);
    EXPECT_EQ(Snapshot(), before) << "a refused file is left as it was";
  } else {
    EXPECT_EQ(message, "(no error)");
    EXPECT_EQ(ReadFile("free.vbs"), "FreeMem = Space(7)\r\n");
    EXPECT_EQ(fs::status("free.vbs").permissions(), kOwnerOnly);
  }
}

INSTANTIATE_TEST_SUITE_P(Leftovers, ExistingScriptFileTest, testing::ValuesIn(kExisting),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ScriptFileTest, ADirectoryWithoutWriteAccessFailsTheOpen) {
  fs::permissions(dir_.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  // The superuser writes anywhere: try as an ordinary user, in a child.
  EXPECT_EXIT(CreateAsOrdinaryUser(), testing::ExitedWithCode(0), "");
  EXPECT_FALSE(fs::exists("free.vbs"));
}

TEST_F(ScriptFileTest, AFlushThatFailsAtCloseIsReportedAndClosesTheFile) {
  EXPECT_EXIT(CloseOnAFullDisk(), testing::ExitedWithCode(0), "");
  // What the failed flush left is a beginning of our own line: the next
  // release may replace it.
  EXPECT_TRUE(meter::IsOwnScript(ReadFile("free.vbs")));
}

// What happens to the written script during the wait, and whether Erase
// may then delete it: only what is still the program's own, under one name.
struct DuringTheWait {
  const char* name;
  void (*change)();
  bool deleted;
  bool needsRoot = false;
};

void PrintTo(const DuringTheWait& c, std::ostream* os) { *os << c.name; }

const DuringTheWait kDuringTheWait[] = {
    {"Nothing", [] {}, true},
    {"RewrittenByAnotherClick", [] { WriteFile("free.vbs", "FreeMem = Space(2)\r\n"); }, true},
    {"ReplacedByAForeignFile",
     [] {
       fs::remove("free.vbs");
       WriteFile("free.vbs", "someone else's\r\n");
     },
     false},
    {"GivenASecondName", [] { fs::create_hard_link("free.vbs", "other.vbs"); }, false},
    {"GivenToAnotherUser", [] { OwnedBySomeoneElse("free.vbs"); }, false, true},
    {"ReplacedByAnEmptyFileOfAnotherUser",
     [] {
       fs::remove("free.vbs");
       WriteFile("free.vbs", "");
       OwnedBySomeoneElse("free.vbs");
     },
     false, true},
    {"ReplacedByASymbolicLink",
     [] {
       fs::rename("free.vbs", "target.vbs");
       fs::create_symlink("target.vbs", "free.vbs");
     },
     false},
};

class EraseTest : public ScriptFileTest, public testing::WithParamInterface<DuringTheWait> {};

TEST_P(EraseTest, DeletesOnlyWhatIsStillTheProgramsOwn) {
  if (GetParam().needsRoot && geteuid() != 0) GTEST_SKIP() << "needs the superuser";
  WriteScript("FreeMem = Space(1)");
  GetParam().change();
  const std::string before = Snapshot();
  EXPECT_EQ(file_.Erase(), GetParam().deleted);
  if (GetParam().deleted) {
    EXPECT_FALSE(fs::exists(fs::symlink_status("free.vbs")));
    EXPECT_EQ(Snapshot(), "");
  } else {
    EXPECT_EQ(Snapshot(), before) << "what is not ours stays as it was";
  }
}

INSTANTIATE_TEST_SUITE_P(Changes, EraseTest, testing::ValuesIn(kDuringTheWait),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(ScriptFileTest, EraseDeletesOnlyOnceAndNothingItDidNotWrite) {
  WriteFile("free.vbs", kOwnLine);
  EXPECT_FALSE(file_.Erase()) << "no Rewrite yet";
  EXPECT_TRUE(fs::exists("free.vbs"));
  WriteScript("FreeMem = Space(1)");
  EXPECT_TRUE(file_.Erase());
  WriteFile("free.vbs", kOwnLine);
  EXPECT_FALSE(file_.Erase()) << "already deleted once";
  EXPECT_TRUE(fs::exists("free.vbs"));
}

TEST_F(ScriptFileTest, WriteAndCloseWithoutAnOpenFileFail) {
  EXPECT_EQ(FailureOf([&] { file_.WriteLn("x"); }), "Cannot write free.vbs: the file is not open");
  EXPECT_EQ(FailureOf([&] { file_.Close(); }), "Cannot close free.vbs: the file is not open");
}

}  // namespace

namespace {

// A new script is its owner's alone, whatever umask the program inherited.
class NewScriptModeTest : public ScriptFileTest, public testing::WithParamInterface<mode_t> {};

TEST_P(NewScriptModeTest, IsReadAndWrittenByItsOwnerOnly) {
  const mode_t previous = umask(GetParam());
  WriteScript("FreeMem = Space(7)");
  umask(previous);
  EXPECT_EQ(fs::status("free.vbs").permissions(), kOwnerOnly);
  WriteScript("FreeMem = Space(8)");
  EXPECT_EQ(ReadFile("free.vbs"), "FreeMem = Space(8)\r\n") << "the next click replaces it";
}

INSTANTIATE_TEST_SUITE_P(Umasks, NewScriptModeTest, testing::Values(0000, 0022, 0077, 0277),
                         [](const auto& p) { return "Umask" + std::to_string(p.param); });

// Two real users share a sticky directory, as /tmp: a victim who runs the
// meter, and a neighbour who would like to choose what its hosts run.
class StickyDirectoryTest : public ScriptFileTest {
 protected:
  static constexpr uid_t kVictim = 1500, kNeighbour = 1501;

  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to act as two users";
    ScriptFileTest::SetUp();
    fs::permissions(dir_.Path(), fs::perms::all | fs::perms::sticky_bit);
  }
  // Runs `step` as `uid` with umask 000 in a child; its exit status.
  static int As(uid_t uid, int (*step)()) {
    const pid_t child = fork();
    if (child == 0) {
      umask(0);
      if (setresgid(uid, uid, uid) != 0 || setresuid(uid, uid, uid) != 0) _exit(100);
      _exit(step());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
  }
};

TEST_F(StickyDirectoryTest, ANeighboursOpenFileIsNeitherWrittenNorDeleted) {
  // Only a beginning of the meter's line, and writable by all.
  ASSERT_EQ(As(kNeighbour, [] { return WriteFile("free.vbs", "F"), 0; }), 0);
  const std::string before = Snapshot();
  EXPECT_EQ(As(kVictim,
               [] {
                 platform::TextFile file;
                 file.Assign(meter::kScriptName);
                 try {
                   file.Rewrite(meter::IsOwnScript);
                 } catch (const meter::EInOutError& e) {
                   return std::string(e.what()) == kOtherUsers ? 0 : 1;
                 }
                 return 2;
               }),
            0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(StickyDirectoryTest, TheVictimsScriptIsClosedToTheNeighbour) {
  ASSERT_EQ(As(kVictim,
               [] {
                 platform::TextFile file;
                 file.Assign(meter::kScriptName);
                 file.Rewrite(meter::IsOwnScript);
                 file.WriteLn("FreeMem = Space(7)");
                 file.Close();
                 return 0;
               }),
            0);
  EXPECT_EQ(As(kNeighbour, [] { return open("free.vbs", O_WRONLY | O_APPEND) < 0 ? 0 : 1; }), 0)
      << "the neighbour could write into the victim's script";
  EXPECT_EQ(ReadFile("free.vbs"), "FreeMem = Space(7)\r\n");
}

}  // namespace
