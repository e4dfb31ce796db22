#include <FL/Fl.H>
#include <FL/x.H>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <optional>

#include "gui/fltk/fltk_impl.h"
#include "meter/app_text.h"

TApplication* Application = nullptr;

namespace {

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// The window takes no typed text, so the input method Xlib opens with the
// display needs no compose table. Left alone, it parses the locale's whole
// table: more than half of the start-up's work, and some 400 KB kept for the
// whole run. The user's setting is put back for what the program starts later.
void OpenDisplayWithoutComposeTable() {
  const char* user = std::getenv("XCOMPOSEFILE");
  const std::optional<std::string> saved = user ? std::optional<std::string>(user) : std::nullopt;
  setenv("XCOMPOSEFILE", "/dev/null", 1);
  fl_open_display();
  if (saved)
    setenv("XCOMPOSEFILE", saved->c_str(), 1);
  else
    unsetenv("XCOMPOSEFILE");
}

}  // namespace

TApplication::TApplication() : title_(meter::DefaultApplicationTitle(ExecutablePath())) {
  Application = this;
}

TApplication::~TApplication() {
  Terminate();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() { OpenDisplayWithoutComposeTable(); }

void TApplication::SetTitle(const std::string& title) {
  if (title == title_) return;
  title_ = title;
  ShowTitle();
}

// The title is what task lists and icon managers show for the main window:
// its icon name. The caption stays the form's own.
void TApplication::ShowTitle() {
  if (!mainForm_) return;
  TForm::Impl& form = mainForm_->impl();
  form.iconName = title_;
  form.Window().label(form.caption.c_str(), form.iconName.c_str());
}

void TApplication::Run() {
  if (!mainForm_) return;
  mainForm_->Show();
  Fl::run();
}
