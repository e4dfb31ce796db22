// The application object and the timer on the XCB front end.
#include <sys/mman.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "gui/xcb/xcb_connection.h"
#include "gui/xcb/xcb_control.h"
#include "gui/xcb/xcb_window.h"

namespace {

// Opening the display (libxcb's socket and authorisation set-up) touches some
// 56 kB of the main thread's stack once; the event loop then runs in a few
// kB. The pages below the current frame hold nothing live: they are given
// back, and come back zeroed if a deeper call ever needs them.
void ReleaseStackBelowHere() {
  char here = 0;
  const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t below = (reinterpret_cast<uintptr_t>(&here) & ~(page - 1)) - 2 * page;
  uintptr_t start = 0;
  if (FILE* maps = std::fopen("/proc/self/maps", "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, maps))
      if (std::strstr(line, "[stack]")) {
        std::sscanf(line, "%" SCNxPTR, &start);
        break;
      }
    std::fclose(maps);
  }
  if (start && start < below) madvise(reinterpret_cast<void*>(start), below - start, MADV_DONTNEED);
}

}  // namespace

TApplication::~TApplication() {
  Terminate();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() { xcbgui::X(); }

// The title is what task lists and icon managers show for the main window:
// its icon name. The caption stays the form's own.
void TApplication::ShowTitle() {
  if (mainForm_) FormImpl(*mainForm_).SetIconName(title_);
}

void TApplication::Run() {
  if (!mainForm_) return;
  mainForm_->Show();
  xcbgui::accessibility::Start();
  ReleaseStackBelowHere();
  TForm::Impl& form = FormImpl(*mainForm_);
  xcbgui::RunUntil([&form] { return form.Closed(); });
}

// ---- TTimer ----------------------------------------------------------------

class TTimer::Impl {
 public:
  Impl(TTimer& owner, int intervalMs)
      : interval_(intervalMs), timer_(std::chrono::milliseconds(intervalMs), [&owner] {
          if (owner.OnTimer) DispatchEvent([&owner] { owner.OnTimer(&owner); });
        }) {}
  int Interval() const { return interval_; }

 private:
  int interval_;
  xcbgui::RepeatingTimer timer_;
};

TTimer::TTimer(TForm&, int intervalMs) : impl_(std::make_unique<Impl>(*this, intervalMs)) {}
TTimer::~TTimer() = default;
int TTimer::Interval() const { return impl_->Interval(); }
