// ShowErrorBox's rules: an error raised again while its box is open (a tick
// that keeps failing) adds no second box; where boxes do not stack, a
// different one waits its turn, once, in a queue of bounded length.
#include "gui/error_box.h"

#include <deque>
#include <vector>

#include "gui/forms.h"

namespace {

// How many different errors may wait behind the open box. A fault whose text
// keeps changing must not fill the memory: beyond this the oldest waiting one
// gives way to the newest.
constexpr size_t kMaxWaiting = 16;

struct Box {
  std::string caption, text;
};

std::vector<const std::string*> openTexts;  // the boxes on screen, innermost last
std::deque<Box> waiting;

bool IsWaiting(const std::string& text) {
  for (const Box& box : waiting)
    if (box.text == text) return true;
  return false;
}

}  // namespace

void ShowErrorBox(TForm* owner, const std::string& caption, const std::string& text) {
  if (!openTexts.empty()) {
    if (*openTexts.back() == text) return;
    if (!gui::ErrorBoxesStack()) {
      // Raised inside the open box's loop: it waits, once.
      if (IsWaiting(text)) return;
      if (waiting.size() == kMaxWaiting) waiting.pop_front();
      waiting.push_back({caption, text});
      return;
    }
  }
  Box next{caption, text};
  for (;;) {
    openTexts.push_back(&next.text);
    gui::RunErrorBox(owner, next.caption, next.text);
    openTexts.pop_back();
    if (!openTexts.empty() || waiting.empty()) break;
    next = std::move(waiting.front());
    waiting.pop_front();
  }
}
