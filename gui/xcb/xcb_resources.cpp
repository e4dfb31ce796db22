// What the desktop's resource database says about text: its resolution
// (Xft.dpi) and how to rasterise it (Xft.antialias, hinting, hintstyle, rgba),
// read as Xft reads them.
#include <xcb/xcb_xrm.h>

#include <strings.h>
#include <cstdlib>
#include <memory>

#include <cstring>

#include "gui/xcb/xcb_impl.h"
#include "meter/dpi.h"

namespace xcbgui {

namespace {

struct Database {
  explicit Database(const std::string& text) : db(xcb_xrm_database_from_string(text.c_str())) {}
  ~Database() {
    if (db) xcb_xrm_database_free(db);
  }
  // The value of `name`, or null where it is not set.
  std::unique_ptr<char, decltype(&std::free)> Get(const char* name, const char* className) const {
    char* value = nullptr;
    if (db) xcb_xrm_resource_get_string(db, name, className, &value);
    return {value, &std::free};
  }
  xcb_xrm_database_t* db;
};

// Xft's booleans: true, on, yes or a non-zero number; false, off, no or 0.
void ReadBool(const Database& db, const char* name, const char* className, bool& out) {
  const auto value = db.Get(name, className);
  if (!value) return;
  const char* v = value.get();
  if (!strcasecmp(v, "true") || !strcasecmp(v, "on") || !strcasecmp(v, "yes") ||
      (v[0] >= '1' && v[0] <= '9'))
    out = true;
  else if (!strcasecmp(v, "false") || !strcasecmp(v, "off") || !strcasecmp(v, "no") ||
           !strcmp(v, "0"))
    out = false;
}

}  // namespace

TextRendering TextRenderingFromResources(const std::string& resources) {
  TextRendering r;
  if (resources.empty()) return r;
  const Database db(resources);
  ReadBool(db, "Xft.antialias", "Xft.Antialias", r.antialias);
  ReadBool(db, "Xft.hinting", "Xft.Hinting", r.hinting);
  if (const auto style = db.Get("Xft.hintstyle", "Xft.Hintstyle")) {
    const char* names[] = {"hintnone", "hintslight", "hintmedium", "hintfull"};
    for (int i = 0; i < 4; ++i)
      if (!strcasecmp(style.get(), names[i])) r.hintStyle = i;
  }
  if (const auto rgba = db.Get("Xft.rgba", "Xft.Rgba")) {
    using S = TextRendering::Subpixel;
    const std::pair<const char*, S> names[] = {{"none", S::kNone},
                                               {"rgb", S::kRgb},
                                               {"bgr", S::kBgr},
                                               {"vrgb", S::kVrgb},
                                               {"vbgr", S::kVbgr}};
    for (const auto& [name, value] : names)
      if (!strcasecmp(rgba.get(), name)) r.subpixel = value;
  }
  return r;
}

int ScreenDpi() { return meter::XftDpiFromResources(X().resources); }

}  // namespace xcbgui
