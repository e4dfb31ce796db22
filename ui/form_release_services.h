#pragma once
// What the release action works on in the program: the main window's button,
// the unit's script file, and the system's shell, sleep and file deletion.

#include "meter/release.h"
#include "ui/Unit1.h"

class FormReleaseServices : public meter::ReleaseServices {
 public:
  explicit FormReleaseServices(TForm1& form) : form_(form) {}
  void SetButtonEnabled(bool enabled) override;
  void SetButtonCaption(const std::string& caption) override;
  void RepaintButton() override;
  void RewriteScript() override;
  void WriteScriptLine(const std::string& line) override;
  void CloseScript() override;
  // A launch that fails is shown in a box owned by the window, where the
  // platform's shell does not show it itself.
  void ShellOpen(const meter::ShellRequest& request) override;
  void Sleep(int milliseconds) override;
  void DeleteScript() override;

 protected:
  TForm1& form_;
};
