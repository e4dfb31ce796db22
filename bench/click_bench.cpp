// One click's own work, beside the fixed three-second wait: write and close
// free.vbs, start the real script host ten times, delete the file. The host
// is given a tiny script (ten blanks), never the machine's real figures. The
// window's part (a caption, a repaint) is left out: there is no window here.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "meter/release.h"
#include "platform/shell.h"
#include "platform/text_file.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Waits for every child, so that the hosts of one click do not weigh on the
// next: a real click is followed by three seconds of rest.
void WaitForChildren() {
  while (wait(nullptr) > 0 || errno == EINTR) {
  }
}

// The program's own services, with the wait spent (untimed) on letting the
// hosts finish and no window to draw on.
class BenchServices final : public meter::ReleaseServices {
 public:
  BenchServices(benchmark::State& state, bool launch) : state_(state), launch_(launch) {}
  void SetButtonEnabled(bool) override {}
  void SetButtonCaption(const std::string&) override {}
  void RepaintButton() override {}
  void RewriteScript() override {
    file_.Assign(meter::kScriptName);
    file_.Rewrite(meter::IsOwnScript);
  }
  void WriteScriptLine(const std::string& line) override { file_.WriteLn(line); }
  void CloseScript() override { file_.Close(); }
  void ShellOpen(const meter::ShellRequest& request) override {
    if (!launch_) return;
    platform::ShellOpen(
        platform::NativeWindow::kNoWindow, request,
        [this](const std::string& message) { state_.SkipWithError(message.c_str()); });
  }
  void Sleep(int) override {
    state_.PauseTiming();
    WaitForChildren();
    state_.ResumeTiming();
  }
  void DeleteScript() override { file_.Erase(); }

 private:
  benchmark::State& state_;
  bool launch_;
  platform::TextFile file_;
};

// Runs the benchmark in a scratch directory, where free.vbs is written.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    char pattern[] = "/tmp/varevir-click-bench-XXXXXX";
    dir_ = mkdtemp(pattern);
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  ~ScratchDirectory() {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }

 private:
  fs::path dir_, previous_;
};

void RunClicks(benchmark::State& state, bool launch) {
  ScratchDirectory scratch;
  BenchServices services(state, launch);
  int64_t clickFreeTenths = 0;
  for (auto _ : state) meter::RunRelease(100, "10", clickFreeTenths, services);
  if (fs::exists(meter::kScriptName)) state.SkipWithError("free.vbs was left behind");
}

void BM_ClickOwnWork(benchmark::State& state) { RunClicks(state, true); }
BENCHMARK(BM_ClickOwnWork)->Unit(benchmark::kMillisecond)->Iterations(50);

// The script file's share: write, close and delete, no launches.
void BM_ClickScriptFileOnly(benchmark::State& state) { RunClicks(state, false); }
BENCHMARK(BM_ClickScriptFileOnly)->Unit(benchmark::kMicrosecond);

// The launches' share: ten bare starts of a program that does nothing.
void BM_TenSpawnsOfTrue(benchmark::State& state) {
  char path[] = "/bin/true";
  char* argv[] = {path, nullptr};
  for (auto _ : state) {
    for (int i = 0; i < meter::kLaunchCount; ++i) {
      pid_t pid;
      if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0)
        state.SkipWithError("cannot start /bin/true");
    }
    state.PauseTiming();
    WaitForChildren();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TenSpawnsOfTrue)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace
