#include "platform/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "meter/errors.h"
#include "meter/script.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kOwnLine = "FreeMem = Space(100)\r\n";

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

TEST_F(ScriptFileTest, ReplacesWhatAnEarlierReleaseLeft) {
  for (const char* leftover : {kOwnLine, "", "FreeMem = Spa"}) {
    WriteFile("free.vbs", leftover);
    WriteScript("FreeMem = Space(7)");
    EXPECT_EQ(ReadFile("free.vbs"), "FreeMem = Space(7)\r\n") << "leftover: " << leftover;
  }
}

TEST_F(ScriptFileTest, LeavesAnyoneElsesFileUntouched) {
  WriteFile("free.vbs", "MsgBox \"mi script\"\r\n");
  EXPECT_EQ(FailureOf([&] { file_.Rewrite(meter::IsOwnScript); }),
            "Cannot replace free.vbs: it was not written by this program");
  EXPECT_EQ(ReadFile("free.vbs"), "MsgBox \"mi script\"\r\n");
}

TEST_F(ScriptFileTest, NeverWritesThroughASymbolicLink) {
  WriteFile("target.txt", kOwnLine);  // even one that looks like ours
  fs::create_symlink("target.txt", "free.vbs");
  EXPECT_EQ(FailureOf([&] { file_.Rewrite(meter::IsOwnScript); }),
            "Cannot replace free.vbs: it is a symbolic link");
  EXPECT_EQ(ReadFile("target.txt"), kOwnLine);
  fs::remove("free.vbs");
  fs::create_symlink("/nonexistent/elsewhere", "free.vbs");  // dangling: nothing gets created
  EXPECT_EQ(FailureOf([&] { file_.Rewrite(meter::IsOwnScript); }),
            "Cannot replace free.vbs: it is a symbolic link");
  EXPECT_FALSE(fs::exists("/nonexistent/elsewhere"));
}

TEST_F(ScriptFileTest, RefusesAReadOnlyFileEvenForTheSuperuser) {
  WriteFile("free.vbs", kOwnLine);
  fs::permissions("free.vbs", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(FailureOf([&] { file_.Rewrite(meter::IsOwnScript); }),
            "Cannot replace free.vbs: it is read-only");
  EXPECT_EQ(ReadFile("free.vbs"), kOwnLine);
}

TEST_F(ScriptFileTest, RefusesWhatIsNotAPlainFileWithoutBlocking) {
  fs::create_directory("free.vbs");
  EXPECT_EQ(FailureOf([&] { file_.Rewrite(meter::IsOwnScript); }),
            "Cannot replace free.vbs: Is a directory");
  fs::remove("free.vbs");
  ASSERT_EQ(mkfifo("free.vbs", 0666), 0);
  EXPECT_EQ(FailureOf([&] { file_.Rewrite(meter::IsOwnScript); }),
            "Cannot replace free.vbs: it is not a regular file");
}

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

TEST_F(ScriptFileTest, EraseDeletesOnlyTheFileItWrote) {
  WriteScript("FreeMem = Space(1)");
  EXPECT_TRUE(file_.Erase());
  EXPECT_FALSE(fs::exists("free.vbs"));

  WriteScript("FreeMem = Space(1)");
  fs::remove("free.vbs");
  WriteFile("free.vbs", "someone else's\r\n");  // put there during the wait
  EXPECT_FALSE(file_.Erase());
  EXPECT_EQ(ReadFile("free.vbs"), "someone else's\r\n");
}

TEST_F(ScriptFileTest, WriteAndCloseWithoutAnOpenFileFail) {
  EXPECT_EQ(FailureOf([&] { file_.WriteLn("x"); }), "Cannot write free.vbs: the file is not open");
  EXPECT_EQ(FailureOf([&] { file_.Close(); }), "Cannot close free.vbs: the file is not open");
}

}  // namespace
