#include "meter/release.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "meter/errors.h"

namespace {

using meter::ShellRequest;

// Records every call, in order, with the script as it stood at each launch.
class RecordingServices : public meter::ReleaseServices {
 public:
  std::vector<std::string> calls;
  std::vector<ShellRequest> launches;
  std::string file;  // what "the disk" holds
  bool fileExists = false;
  // Overwritten on each launch, so after ten launches it holds what the last one saw, or
  // "<missing>" if the file was gone.
  std::string scriptAtLaunch;
  int sleptMs = 0;
  bool buttonEnabled = true;
  std::string caption = meter::kIdleCaption;
  std::string captionWhenDrawn;
  bool enabledWhenDrawn = true;
  // Null means that no step fails.
  const char* failAt = nullptr;  // "rewrite", "write" or "close"

  void SetButtonEnabled(bool enabled) override {
    calls.push_back(enabled ? "enable" : "disable");
    buttonEnabled = enabled;
  }
  void SetButtonCaption(const std::string& c) override {
    calls.push_back("caption " + c);
    caption = c;
  }
  void RepaintButton() override {
    calls.push_back("repaint");
    captionWhenDrawn = caption;
    enabledWhenDrawn = buttonEnabled;
  }
  void RewriteScript() override {
    // Logged before the check, so a step that throws is still the last entry in calls, while the
    // file state stays as it was.
    calls.push_back("rewrite");
    Check("rewrite");
    fileExists = true;
    file.clear();
    pending_.clear();
  }
  void WriteScriptLine(const std::string& line) override {
    calls.push_back("write");
    Check("write");
    // Lines gather here and reach file only on close, so a launch made before CloseScript would
    // see an empty script.
    pending_ += line + "\r\n";
  }
  void CloseScript() override {
    calls.push_back("close");
    Check("close");
    file = pending_;
  }
  void ShellOpen(const ShellRequest& request) override {
    calls.push_back("open");
    launches.push_back(request);
    scriptAtLaunch = fileExists ? file : "<missing>";
  }
  void Sleep(int ms) override {
    calls.push_back("sleep");
    sleptMs += ms;
  }
  void DeleteScript() override {
    calls.push_back("delete");
    fileExists = false;
  }

 private:
  void Check(const char* step) {
    // Compared as strings, because equal literals need not share one address.
    if (failAt && std::string(failAt) == step)
      throw meter::EInOutError(std::string(step) + " failed", 5);
  }
  std::string pending_;
};

TEST(Release, RunsTheStepsInOrderWithTheLastTicksFigures) {
  RecordingServices s;
  int64_t clickFreeTenths = 0;
  meter::RunRelease(10000000, "26843545", clickFreeTenths, s);

  EXPECT_EQ(clickFreeTenths, 10000000);
  std::vector<std::string> expected = {
      "disable", "rewrite", "write", "close", "caption Liberando 26843545 bytes ", "repaint"};
  // Ten launches in a row with a single wait after them, not one wait per launch.
  expected.insert(expected.end(), 10, "open");
  expected.insert(expected.end(), {"sleep", "delete", "caption Liberar memoria"});
  EXPECT_EQ(s.calls, expected);

  // The whole script is on disk before the first launch: exactly 27 bytes.
  EXPECT_EQ(s.scriptAtLaunch, "FreeMem = Space(26843545)\r\n");
  const ShellRequest open{"open", "free.vbs", "", "", 5};
  EXPECT_EQ(s.launches, std::vector<ShellRequest>(10, open));
  // With one "sleep" in the log, this sum is the length of that one wait.
  EXPECT_EQ(s.sleptMs, 3000);
  EXPECT_FALSE(s.fileExists);
  // The user sees the byte count on a disabled button through the wait,
  // and the button stays disabled afterwards until a tick enables it.
  EXPECT_EQ(s.captionWhenDrawn, "Liberando 26843545 bytes ");
  EXPECT_FALSE(s.enabledWhenDrawn);
  EXPECT_FALSE(s.buttonEnabled);
  EXPECT_EQ(s.caption, "Liberar memoria");
}

TEST(Release, BeforeTheFirstTickUsesTheLoadValues) {
  RecordingServices s;
  // Starts at a nonzero value, so the 0 expected below can only come from RunRelease storing it.
  int64_t clickFreeTenths = 77;
  meter::RunRelease(0, "", clickFreeTenths, s);
  EXPECT_EQ(clickFreeTenths, 0);
  EXPECT_EQ(s.scriptAtLaunch, "FreeMem = Space()\r\n");
  EXPECT_EQ(s.captionWhenDrawn, "Liberando  bytes ");
}

class ReleaseFailure : public testing::TestWithParam<const char*> {};

// The tick's figure is stored before the first script step, so 4242 is there even when "rewrite"
// throws. The caption changes only after a successful close, so it is still the idle one. The
// failed step being the last call also shows that nothing is deleted or enabled again on the way
// out.
TEST_P(ReleaseFailure, StopsAtTheFailedCheckWithNothingLaunched) {
  RecordingServices s;
  s.failAt = GetParam();
  int64_t clickFreeTenths = 0;
  EXPECT_THROW(meter::RunRelease(4242, "100", clickFreeTenths, s), meter::EInOutError);
  EXPECT_EQ(clickFreeTenths, 4242);
  EXPECT_TRUE(s.launches.empty());
  EXPECT_EQ(s.sleptMs, 0);
  EXPECT_FALSE(s.buttonEnabled);
  EXPECT_EQ(s.caption, "Liberar memoria");
  EXPECT_EQ(s.calls.back(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Checks, ReleaseFailure, testing::Values("rewrite", "write", "close"),
                         [](const auto& p) { return std::string(p.param); });

}  // namespace
