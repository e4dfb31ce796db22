// The script host beside the program is missing, not executable or not a
// program at all, or one the program may not start (a FIFO, a link, cut
// short); or it is given a script it does not understand. Every
// launch that fails says so in a box, the click still waits and deletes its
// file, and once the host is back the next click runs as it should.
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/faults/fault_fixture.h"

namespace fault_test {
namespace {

using window_test::WithErrorBoxesClosed;

struct HostFault {
  const char* name;
  Host host;
  std::string reason;
};

void PrintTo(const HostFault& fault, std::ostream* os) { *os << fault.name; }

class HostFaultTest : public FaultTest, public testing::WithParamInterface<HostFault> {};

TEST_P(HostFaultTest, EveryLaunchSaysTheHostCannotStartAndTheClickFinishes) {
  PutHost(GetParam().host);
  const auto boxes = WithErrorBoxesClosed(Click);
  ASSERT_EQ(boxes.size(), 10u) << "one box per launch";
  const std::string text = "Cannot open free.vbs: the script host " + HostBesideProgram().string() +
                           " could not be started: " + GetParam().reason + ".";
  for (const auto& box : boxes) {
    EXPECT_EQ(box.caption, "2048 de 4096 Kb");
    EXPECT_EQ(box.text, text);
  }
  EXPECT_FALSE(fs::exists("free.vbs")) << "the click went on to the wait and the deletion";
  EXPECT_EQ(Form1->Button1->Caption(), "Liberar memoria");
  EXPECT_TRUE(AllChildrenGone());
  EXPECT_EQ(TakeSnapshot(work_), before_);

  PutHost(Host::kReal);
  ExpectACleanRelease();
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostFaultTest,
    testing::Values(HostFault{"Missing", Host::kMissing, "No such file or directory"},
                    HostFault{"NotExecutable", Host::kNotExecutable, "Permission denied"},
                    HostFault{"NotAProgram", Host::kNotAProgram, "Exec format error"}),
    [](const auto& p) { return std::string(p.param.name); });

// A host the program may not start: every launch says what is wrong with it,
// none waits on it, and the click finishes as with a host that fails.
enum class Refused { kFifo, kSymbolicLink, kCutShort };

void PutRefusedHost(Refused host) {
  const fs::path path = HostBesideProgram();
  fs::remove(path);
  switch (host) {
    case Refused::kFifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0755), 0);
      break;
    case Refused::kSymbolicLink:
      fs::create_symlink(VAREVIR_SCRIPTHOST_PATH, path);
      break;
    case Refused::kCutShort:
      fs::copy_file(VAREVIR_SCRIPTHOST_PATH, path);
      fs::resize_file(path, 20000);
      break;
  }
}

struct RefusedHost {
  const char* name;
  Refused host;
  std::string reason;
};

void PrintTo(const RefusedHost& host, std::ostream* os) { *os << host.name; }

class RefusedHostTest : public FaultTest, public testing::WithParamInterface<RefusedHost> {};

TEST_P(RefusedHostTest, EveryLaunchSaysWhatIsWrongAndTheClickFinishes) {
  PutRefusedHost(GetParam().host);
  ASSERT_FALSE(HasFatalFailure());
  const auto boxes = WithErrorBoxesClosed(Click);
  ASSERT_EQ(boxes.size(), 10u) << "one box per launch";
  const std::string text = "Cannot open free.vbs: the script host " + HostBesideProgram().string() +
                           " " + GetParam().reason;
  for (const auto& box : boxes) EXPECT_EQ(box.text.substr(0, text.size()), text) << box.text;
  EXPECT_FALSE(fs::exists("free.vbs"));
  EXPECT_EQ(Form1->Button1->Caption(), "Liberar memoria");
  EXPECT_TRUE(AllChildrenGone());
  EXPECT_EQ(HostsSaid(), "") << "no host ran";

  PutHost(Host::kReal);
  ExpectACleanRelease();
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, RefusedHostTest,
    testing::Values(RefusedHost{"Fifo", Refused::kFifo, "is a FIFO, not a regular file."},
                    RefusedHost{"SymbolicLink", Refused::kSymbolicLink, "is a symbolic link."},
                    RefusedHost{"CutShort", Refused::kCutShort,
                                "is cut short: a loadable segment ends at byte "}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(FaultTest, EachHostSaysItCannotRunAScriptWithoutACount) {
  // A click before the first tick writes the script without its count.
  SpaceCountText.clear();
  const auto boxes = WithErrorBoxesClosed(Click);
  EXPECT_TRUE(boxes.empty()) << "the program does not watch its hosts";
  EXPECT_TRUE(AllChildrenGone());
  std::string tenTimes;
  for (int i = 0; i < 10; ++i)
    tenTimes +=
        "varevir-scripthost: free.vbs:1:1: Wrong number of arguments or invalid property "
        "assignment: 'Space'\n";
  EXPECT_EQ(HostsSaid(), tenTimes);
  EXPECT_FALSE(fs::exists("free.vbs"));
  EXPECT_EQ(TakeSnapshot(work_), before_);
}

}  // namespace
}  // namespace fault_test
