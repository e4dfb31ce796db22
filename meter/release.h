#pragma once
#include <cstdint>
#include <string>

#include "meter/script.h"

namespace meter {

// What a release needs from the window and the system. The script calls throw
// EInOutError when their input/output check fails; the others report nothing.
class ReleaseServices {
 public:
  virtual ~ReleaseServices() = default;
  virtual void SetButtonEnabled(bool enabled) = 0;
  virtual void SetButtonCaption(const std::string& caption) = 0;
  // Draws the button now: the thread is about to block, and the user must see
  // the disabled button and its caption during the wait.
  virtual void RepaintButton() = 0;
  virtual void RewriteScript() = 0;
  virtual void WriteScriptLine(const std::string& line) = 0;
  virtual void CloseScript() = 0;
  virtual void ShellOpen(const ShellRequest& request) = 0;
  virtual void Sleep(int milliseconds) = 0;
  virtual void DeleteScript() = 0;
};

// The release button's click, in its fixed order: remember the figure, disable
// the button, write the script, show the byte count, open the script ten
// times, wait, delete it and restore the caption. An input/output failure
// leaves at once; the button stays disabled until a tick enables it.
void RunRelease(int64_t freeTenths, const std::string& spaceCountText, int64_t& clickFreeTenths,
                ReleaseServices& services);

}  // namespace meter
