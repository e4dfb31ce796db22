#include "gui/win32/win32_impl.h"

namespace {

// The text of the box now on screen: the same error raised again while it is
// open (a tick that keeps failing) adds no second box on top of it.
const std::string* openText = nullptr;

}  // namespace

void ShowErrorBox(TForm* owner, const std::string& caption, const std::string& text) {
  if (openText && *openText == text) return;
  HWND ownerWindow = owner ? static_cast<HWND>(owner->Handle()) : nullptr;
  const std::string* const outer = openText;
  const std::string current = text;
  openText = &current;
  MessageBoxW(ownerWindow, win32::Wide(text).c_str(), win32::Wide(caption).c_str(),
              MB_ICONERROR | MB_OK);
  openText = outer;
}
