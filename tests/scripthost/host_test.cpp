#include "scripthost/host.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/files.h"

namespace scripthost {
namespace {

constexpr int64_t kGiB = 1024 * kMiB;

// Runs the host in this process on a script written to the scratch directory,
// with the memory figures fed by the test.
class Host : public testing::Test {
 protected:
  // A fresh directory per test, for scripts to be written to.
  test_support::ScratchDirectory scratch_{"scripthost"};

  int Run(std::string_view script, MemoryGauge gauge) {
    const std::string path = scratch_.Write("free.vbs", script).string();
    const char* args[] = {"varevir-scripthost", path.c_str()};
    return RunScriptHost(args, gauge, err_);
  }

  // Counts how often the figures are read, which happens only once the host
  // is about to take memory.
  MemoryGauge Counted(MemorySample sample) {
    return [this, sample] {
      ++readings_;
      return sample;
    };
  }

  std::string Path() const { return (scratch_.Path() / "free.vbs").string(); }

  std::ostringstream err_;
  int readings_ = 0;
};

TEST_F(Host, RunsTheMetersLineSilently) {
  EXPECT_EQ(Run("FreeMem = Space(100000)\r\n", Counted({16 * kGiB, 8 * kGiB})), kExitSuccess);
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(readings_, 1);
}

TEST_F(Host, StoppingAtTheFloorIsNoFault) {
  EXPECT_EQ(Run("FreeMem = Space(100000)\r\n", Counted({kGiB, 256 * kMiB})), kExitSuccess);
  EXPECT_EQ(err_.str(), "");
}

TEST_F(Host, AScriptThatCannotRunTakesNoMemory) {
  for (const char* script : {"FreeMem = Space()\r\n", "FreeMem = Space(-5)\r\n",
                             "FreeMem = Space(2147483648)\r\n", "garbage\r\n"}) {
    EXPECT_EQ(Run(script, Counted({16 * kGiB, 8 * kGiB})), kExitScriptFault) << script;
  }
  EXPECT_EQ(readings_, 0);
}

TEST_F(Host, NamesTheScriptAndThePlaceOfAFault) {
  EXPECT_EQ(Run("FreeMem = Space(2147483648)\r\n", Counted({})), kExitScriptFault);
  EXPECT_EQ(err_.str(), "varevir-scripthost: " + Path() + ":1:1: Overflow: 'Space'\n");
}

TEST_F(Host, UnreadableFiguresAreReported) {
  const auto unreadable = []() -> MemorySample {
    throw std::runtime_error("Cannot read /proc/meminfo: Permission denied");
  };
  EXPECT_EQ(Run("FreeMem = Space(1000)\r\n", unreadable), kExitScriptFault);
  EXPECT_EQ(err_.str(),
            "varevir-scripthost: " + Path() + ": Cannot read /proc/meminfo: Permission denied\n");
}

TEST_F(Host, WantsExactlyOneScript) {
  const char* none[] = {"varevir-scripthost"};
  const char* two[] = {"varevir-scripthost", "a.vbs", "b.vbs"};
  EXPECT_EQ(RunScriptHost(none, Counted({}), err_), kExitUsage);
  EXPECT_EQ(RunScriptHost(two, Counted({}), err_), kExitUsage);
  EXPECT_EQ(err_.str(),
            "usage: varevir-scripthost SCRIPT.vbs\nusage: varevir-scripthost SCRIPT.vbs\n");
}

}  // namespace
}  // namespace scripthost
