#include "tests/window/window_fixture.h"

#include <FL/Fl_Box.H>

#include "meter/errors.h"

namespace window_test {

meter::MemoryFigures figures;
std::string failure;

meter::MemoryFigures FakeMemoryStatus() {
  if (!failure.empty()) throw meter::EMemoryStatusError(failure);
  return figures;
}

namespace {

std::vector<SeenBox>* seen = nullptr;

// Looks for an open error box every few milliseconds, notes what it says and
// presses OK for the user.
void CloseErrorBoxes(void*) {
  std::vector<Fl_Window*> open;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w != Form1->Handle() && w->modal() && w->shown()) open.push_back(w);
  for (Fl_Window* w : open) {
    std::string text;
    for (int i = 0; i < w->children(); ++i)
      if (auto* box = dynamic_cast<Fl_Box*>(w->child(i)); box && box->label()) text = box->label();
    seen->push_back({w->label() ? w->label() : "", text});
    w->hide();
  }
  Fl::repeat_timeout(0.02, CloseErrorBoxes);
}

// One application and one main window for the whole run, as in the program.
class MainWindowEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    QueryMemoryStatus = FakeMemoryStatus;
    application_.Initialize();
    application_.CreateForm(Form1);
    Form1->Show();
    // Let the window be mapped and painted once, as the program's event loop
    // does before any tick or click.
    while (!static_cast<Fl_Window*>(Form1->Handle())->visible()) Fl::wait(0.05);
    XSync(fl_display, False);
    for (int i = 0; i < 5; ++i) Fl::wait(0.02);
  }
  void TearDown() override { application_.Terminate(); }

 private:
  TApplication application_;
};

const auto* const environment = testing::AddGlobalTestEnvironment(new MainWindowEnvironment);

}  // namespace

std::vector<SeenBox> WithErrorBoxesClosed(const std::function<void()>& step) {
  std::vector<SeenBox> boxes;
  seen = &boxes;
  Fl::add_timeout(0.02, CloseErrorBoxes);
  step();
  Fl::remove_timeout(CloseErrorBoxes);
  seen = nullptr;
  return boxes;
}

Window MainXid() { return fl_xid(static_cast<Fl_Window*>(Form1->Handle())); }

std::string TextProperty(Window xid, const char* atom) {
  XSync(fl_display, False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::string text;
  if (XGetWindowProperty(fl_display, xid, XInternAtom(fl_display, atom, False), 0, 1024, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data) {
    text.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return text;
}

unsigned long PropertyItems(Window xid, const char* atom) {
  XSync(fl_display, False);
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(fl_display, xid, XInternAtom(fl_display, atom, False), 0, 1 << 20, False,
                     AnyPropertyType, &type, &format, &count, &after, &data);
  if (data) XFree(data);
  return count;
}

}  // namespace window_test
