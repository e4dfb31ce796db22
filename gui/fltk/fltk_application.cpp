#include <FL/Fl.H>
#include <FL/x.H>
#include <unistd.h>

#include <climits>

#include "gui/fltk/fltk_impl.h"
#include "meter/app_text.h"

TApplication* Application = nullptr;

namespace {

std::string ExecutablePath() {
  char path[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace

TApplication::TApplication() : title_(meter::DefaultApplicationTitle(ExecutablePath())) {
  Application = this;
}

TApplication::~TApplication() {
  Terminate();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() { fl_open_display(); }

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
