#pragma once
// The real window, its handlers and the system's services, with figures read
// from a /proc/meminfo-style file the test writes, in a scratch directory the
// test owns. Faults are injected around it.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/window_fixture.h"

namespace fault_test {

namespace fs = std::filesystem;

// A 4 MiB machine without swap, `availKb` of it free.
std::string SmallMeminfo(int availKb);

// Every file and folder under `dir`, with its kind, mode and content; the
// program's own free.vbs is left out.
using Snapshot = std::map<std::string, std::string>;
Snapshot TakeSnapshot(const fs::path& dir);

// Where the program looks for its script host: beside its own executable.
fs::path HostBesideProgram();
// kNoting stands in for the host: each launch adds a line to Launches()'s
// file, the script's text or, where the script was already gone, "no free.vbs".
enum class Host { kReal, kMissing, kNotExecutable, kNotAProgram, kNoting };
void PutHost(Host host);

// Lets the event loop run until the window's own timer has shown `title`.
bool TimerShows(const std::string& title, double seconds = 3);

// Our child processes are all gone within a few seconds (no zombie stays).
bool AllChildrenGone();

class FaultTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A tick as the timer delivers it: a failure goes to the error box.
  static void Tick();
  // A click on the button, as the user's.
  static void Click();
  void WriteMeminfo(const std::string& text);
  // What the script hosts wrote to their error stream.
  std::string HostsSaid() const;
  // The lines the noting host has added, once every host has ended.
  std::vector<std::string> Launches() const;
  // Once the fault is gone: a tick, then a click that runs as it should, with
  // ten hosts, no box and no file left behind.
  void ExpectACleanRelease();

  fs::path root_;     // holds the figures file and the hosts' messages
  fs::path work_;     // the current directory, with files that are not ours
  fs::path meminfo_;  // where the figures come from
  Snapshot before_;   // `work_` as the test found it

 private:
  fs::path previous_;
  std::optional<test_support::CapturedStderr> hosts_;
};

}  // namespace fault_test
