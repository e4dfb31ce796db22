#include <FL/Fl.H>
#include <FL/x.H>

#include <deque>
#include <map>
#include <string>

#include "gui/fltk/fltk_impl.h"
#include "meter/dpi.h"

namespace fltk {

Fl_Font FaceFor(const char* name) {
  // FLTK keeps the pointer it is given, so the names live as long as the program.
  static std::deque<std::string> names;
  static std::map<std::string, Fl_Font> faces;
  const auto found = faces.find(name);
  if (found != faces.end()) return found->second;
  const Fl_Font face = static_cast<Fl_Font>(FL_FREE_FONT + static_cast<int>(faces.size()));
  names.push_back(std::string(" ") + name);  // leading blank: regular weight, upright
  Fl::set_font(face, names.back().c_str());
  faces.emplace(name, face);
  return face;
}

int ScreenDpi() {
  fl_open_display();
  const char* resources = XResourceManagerString(fl_display);
  return meter::XftDpiFromResources(resources ? resources : "");
}

}  // namespace fltk
