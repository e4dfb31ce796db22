#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string>

#include "gui/fltk/fltk_impl.h"

namespace {

// The round red sign with a white cross that marks an error.
class ErrorIcon : public Fl_Widget {
 public:
  ErrorIcon(int x, int y) : Fl_Widget(x, y, 32, 32) {}
  void draw() override {
    fl_color(fl_rgb_color(200, 0, 0));
    fl_pie(x(), y(), w(), h(), 0, 360);
    fl_color(FL_WHITE);
    fl_line_style(FL_SOLID, 3);
    fl_line(x() + 10, y() + 10, x() + 22, y() + 22);
    fl_line(x() + 22, y() + 10, x() + 10, y() + 22);
    fl_line_style(0);
  }
};

// The text of the box now on screen: the same error raised again while it is
// open (a tick that keeps failing) adds no second box on top of it.
std::string* openText = nullptr;

}  // namespace

void ShowErrorBox(TForm* owner, const std::string& caption, const std::string& text) {
  if (openText && *openText == text) return;
  fl_open_display();
  fl_font(FL_HELVETICA, 14);
  int textW = 360, textH = 0;
  fl_measure(text.c_str(), textW, textH, 0);
  textW = std::max(textW, 160);
  textH = std::max(textH, 32);
  const int w = textW + 80, h = textH + 70;

  Fl_Window box(w, h);
  box.copy_label(caption.c_str());
  ErrorIcon icon(14, 14);
  Fl_Box message(60, 14, textW, textH);
  message.copy_label(text.c_str());
  message.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  message.labelsize(14);
  Fl_Return_Button ok(w - 100, h - 40, 86, 26, "OK");
  ok.callback([](Fl_Widget* button, void*) { button->window()->hide(); });
  box.end();
  box.set_modal();
  if (owner) {
    // Centred on the window that owns it, as a dialog box is.
    const auto* parent = static_cast<Fl_Window*>(owner->Handle());
    box.position(parent->x() + (parent->w() - w) / 2, parent->y() + (parent->h() - h) / 2);
  }
  std::string* const outer = openText;
  std::string current = text;
  openText = &current;
  box.show();
  // Ticks go on while the box is open.
  while (box.shown()) Fl::wait();
  openText = outer;
}
