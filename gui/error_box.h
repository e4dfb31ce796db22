#pragma once
// The error box's rules, the same on every front end (gui/error_box.cpp),
// and what each front end gives them.
#include <string>

class TForm;

namespace gui {

// ---- Given by the front end ----

// Whether a different error raised while a box is open gets its own box over
// it at once (Windows' message box runs a loop of its own per box), or waits
// for the open one to be answered.
bool ErrorBoxesStack();

// Shows one box and returns once it is answered.
void RunErrorBox(TForm* owner, const std::string& caption, const std::string& text);

}  // namespace gui
