// The script cannot be written where the program stands: the directory is
// read-only or gone, or the file size limit stops the line at the flush. The
// click says so in a box, launches nothing and touches no other file; once
// the fault is gone the next click runs as it should.
#include <sys/fsuid.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "meter/script.h"
#include "tests/faults/fault_fixture.h"
#include "tests/support/files.h"

namespace fault_test {
namespace {

using window_test::WithErrorBoxesClosed;

// File permissions are checked as an ordinary user's while it lives: the
// superuser would write into a read-only directory all the same.
class AsAnOrdinaryUser {
 public:
  AsAnOrdinaryUser() {
    if (geteuid() == 0) {
      setfsgid(65534);
      setfsuid(65534);
    }
  }
  ~AsAnOrdinaryUser() {
    if (geteuid() == 0) {
      setfsuid(0);
      setfsgid(0);
    }
  }
};

void ExpectAFailedClick(const std::vector<window_test::SeenBox>& boxes, const std::string& text) {
  ASSERT_EQ(boxes.size(), 1u) << "the last: " << (boxes.empty() ? "" : boxes.back().text);
  EXPECT_EQ(boxes[0].caption, "2048 de 4096 Kb");
  EXPECT_EQ(boxes[0].text, text);
  EXPECT_TRUE(AllChildrenGone()) << "nothing is launched";
  EXPECT_EQ(ClickFreeTenths, 209715);
  EXPECT_EQ(Form1->Button1->Caption(), "Liberar memoria");
  EXPECT_TRUE(window_test::MainWindowViewable());
}

using ScriptFaultTest = FaultTest;

TEST_F(ScriptFaultTest, AReadOnlyDirectoryTakesNoScript) {
  // The window's own timer may come due while the box is open, after a
  // test that kept the thread busy: the ordinary user reads the figures too.
  fs::permissions(root_, fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(work_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  std::vector<window_test::SeenBox> boxes;
  {
    AsAnOrdinaryUser user;
    boxes = WithErrorBoxesClosed(Click);
  }
  ExpectAFailedClick(boxes, "Cannot create free.vbs: Permission denied.");
  EXPECT_FALSE(fs::exists("free.vbs"));
  fs::permissions(work_, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(TakeSnapshot(work_), before_);

  ExpectACleanRelease();
  EXPECT_EQ(TakeSnapshot(work_), before_);
}

TEST_F(ScriptFaultTest, ADeletedDirectoryTakesNoScript) {
  fs::remove_all(work_);
  const Snapshot around = TakeSnapshot(root_);
  ExpectAFailedClick(WithErrorBoxesClosed(Click),
                     "Cannot create free.vbs: No such file or directory.");
  EXPECT_EQ(TakeSnapshot(root_), around);

  fs::create_directory(root_ / "again");
  fs::current_path(root_ / "again");
  ExpectACleanRelease();
  EXPECT_TRUE(fs::is_empty(root_ / "again"));
}

class FileSizeLimitTest : public FaultTest, public testing::WithParamInterface<rlim_t> {};

TEST_P(FileSizeLimitTest, AFullDiskAtTheFlushLeavesAtMostAPartOfTheLine) {
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  const rlimit limited{GetParam(), old.rlim_max};
  setrlimit(RLIMIT_FSIZE, &limited);
  const auto boxes = WithErrorBoxesClosed(Click);
  setrlimit(RLIMIT_FSIZE, &old);

  ExpectAFailedClick(boxes, "Cannot write free.vbs: File too large.");
  const std::string left = test_support::ReadFile("free.vbs");
  EXPECT_LE(left.size(), GetParam());
  EXPECT_TRUE(meter::IsOwnScript(left)) << "what is left is the start of our line";
  EXPECT_EQ(TakeSnapshot(work_), before_);

  // The leftover is the program's own: the next click replaces it.
  ExpectACleanRelease();
  EXPECT_EQ(TakeSnapshot(work_), before_);
}

INSTANTIATE_TEST_SUITE_P(Limits, FileSizeLimitTest, testing::Values(rlim_t{0}, rlim_t{10}));

}  // namespace
}  // namespace fault_test
