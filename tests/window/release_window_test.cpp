// A click on the real window with the real script host, on a small machine:
// each of the ten hosts takes under a megabyte.
#include "tests/support/window_fixture.h"

#include <chrono>
#include <filesystem>

#include "tests/support/children.h"
#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
using namespace window_test;
using test_support::CountChildren;
using test_support::WaitForNoChildren;

class ReleaseWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    figures = {4194304, 2097152, 4194304, 2097152};  // a 4 MiB machine
    failure.clear();
    ClickFreeTenths = 0;
    Form1->Button1->SetEnabled(true);
    Form1->Timer1Timer(nullptr);
  }

  test_support::ScratchWorkingDirectory dir_{"release"};
  // What the hosts say goes to a file, to be read afterwards.
  test_support::CapturedStderr hosts_{dir_.Path() / "hosts.log"};
};

TEST_F(ReleaseWindowTest, AClickRunsTenHostsAndCleansUp) {
  if (const std::string why = HostsCannotStart(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(SpaceCountText, "419430");
  const auto started = std::chrono::steady_clock::now();
  const auto boxes = WithErrorBoxesClosed([] { Form1->Button1->Click(); });
  const auto took = std::chrono::steady_clock::now() - started;

  EXPECT_TRUE(boxes.empty()) << boxes[0].text;
  EXPECT_GE(took, std::chrono::milliseconds(3000)) << "the wait blocks the thread";
  EXPECT_FALSE(fs::exists("free.vbs"));
  EXPECT_EQ(Form1->Button1->Caption(), "Liberar memoria");
  EXPECT_FALSE(Form1->Button1->Enabled());
  EXPECT_EQ(ClickFreeTenths, 209715);
  EXPECT_TRUE(WaitForNoChildren()) << "a host is still running or left a zombie";
  EXPECT_EQ(hosts_.Text(), "") << "every host understood the script";

  Form1->Timer1Timer(nullptr);
  EXPECT_TRUE(Form1->Button1->Enabled());
}

TEST_F(ReleaseWindowTest, AForeignScriptIsKeptAndTheFailureShown) {
  test_support::WriteFile("free.vbs", "WScript.Echo \"mine\"\r\n");
  const auto boxes = WithErrorBoxesClosed([] { DispatchEvent([] { Form1->Button1->Click(); }); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "2048 de 4096 Kb");
  EXPECT_EQ(boxes[0].text, "Cannot replace free.vbs: it was not written by this program.");
  EXPECT_EQ(test_support::ReadFile("free.vbs"), "WScript.Echo \"mine\"\r\n");
  // Nothing was launched and the caption never changed. (The timer goes on
  // while the box is open, so a tick may already have enabled the button.)
  EXPECT_EQ(CountChildren().all, 0);
  EXPECT_EQ(ClickFreeTenths, 209715);
  EXPECT_EQ(Form1->Button1->Caption(), "Liberar memoria");
  Form1->Timer1Timer(nullptr);
  EXPECT_TRUE(Form1->Button1->Enabled());
}

}  // namespace
