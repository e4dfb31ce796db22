// A click on the real window with the real script host, on a small machine:
// each of the ten hosts takes under a megabyte.
#include "tests/window/window_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace window_test;

// Our child processes, zombies included.
int ChildProcesses() {
  int children = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    char state;
    int ppid;
    if (fields >> state >> ppid && ppid == getpid()) ++children;
  }
  return children;
}

class ReleaseWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/varevir-release-XXXXXX";
    dir_ = mkdtemp(pattern);
    previous_ = fs::current_path();
    fs::current_path(dir_);
    // What the hosts say goes to a file, to be read afterwards.
    savedStderr_ = dup(2);
    const int log = open((dir_ / "stderr.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 2);
    close(log);
    figures = {4194304, 2097152, 4194304, 2097152};  // a 4 MiB machine
    Form1->Timer1Timer(nullptr);
  }
  void TearDown() override {
    dup2(savedStderr_, 2);
    close(savedStderr_);
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  std::string HostsSaid() {
    std::ifstream in(dir_ / "stderr.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool AllChildrenGone() {
    for (int i = 0; i < 200 && ChildProcesses() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return ChildProcesses() == 0;
  }

  fs::path dir_, previous_;
  int savedStderr_ = -1;
};

TEST_F(ReleaseWindowTest, AClickRunsTenHostsAndCleansUp) {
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
  EXPECT_TRUE(AllChildrenGone()) << "a host is still running or left a zombie";
  EXPECT_EQ(HostsSaid(), "") << "every host understood the script";

  Form1->Timer1Timer(nullptr);
  EXPECT_TRUE(Form1->Button1->Enabled());
}

TEST_F(ReleaseWindowTest, AForeignScriptIsKeptAndTheFailureShown) {
  std::ofstream("free.vbs", std::ios::binary) << "WScript.Echo \"mine\"\r\n";
  const auto boxes = WithErrorBoxesClosed([] { DispatchEvent([] { Form1->Button1->Click(); }); });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "2048 de 4096 Kb");
  EXPECT_EQ(boxes[0].text, "Cannot replace free.vbs: it was not written by this program.");
  std::ifstream in("free.vbs", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(content, "WScript.Echo \"mine\"\r\n");
  // Nothing was launched and the caption never changed. (The timer goes on
  // while the box is open, so a tick may already have enabled the button.)
  EXPECT_EQ(ChildProcesses(), 0);
  EXPECT_EQ(ClickFreeTenths, 209715);
  EXPECT_EQ(Form1->Button1->Caption(), "Liberar memoria");
  Form1->Timer1Timer(nullptr);
  EXPECT_TRUE(Form1->Button1->Enabled());
}

}  // namespace
