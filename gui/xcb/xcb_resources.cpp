// What the desktop's resource database says about text: its resolution
// (Xft.dpi) and how to rasterise it (Xft.antialias, hinting, hintstyle, rgba),
// read as Xft reads them.
#include <strings.h>

#include <cstring>
#include <optional>
#include <string_view>

#include "gui/xcb/xcb_impl.h"
#include "gui/dpi.h"

namespace xcbgui {

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// The value of Xft's resource `name` ("antialias"), as Xft would find it in
// the database text: "Xft.antialias" before "Xft*antialias" before
// "*antialias"; the last component's case is not looked at (resource
// classes are capitalised).
std::optional<std::string> Resource(std::string_view resources, const char* name) {
  std::optional<std::string> value;
  int best = 0;
  while (!resources.empty()) {
    const size_t end = std::min(resources.find('\n'), resources.size());
    const std::string_view line = resources.substr(0, end);
    resources.remove_prefix(std::min(end + 1, resources.size()));
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, colon));
    const size_t n = std::strlen(name);
    if (key.size() <= n || strncasecmp(key.data() + key.size() - n, name, n) != 0) continue;
    const std::string_view prefix = key.substr(0, key.size() - n);
    const int rank = prefix == "Xft." ? 3 : prefix == "Xft*" ? 2 : prefix == "*" ? 1 : 0;
    if (rank == 0 || rank < best) continue;
    best = rank;
    value = std::string(Trim(line.substr(colon + 1)));
  }
  return value;
}

// Xft's booleans: true, on, yes or a non-zero number; false, off, no or 0.
void ReadBool(const std::string& resources, const char* name, bool& out) {
  const auto value = Resource(resources, name);
  if (!value) return;
  const char* v = value->c_str();
  if (!strcasecmp(v, "true") || !strcasecmp(v, "on") || !strcasecmp(v, "yes") ||
      (v[0] >= '1' && v[0] <= '9'))
    out = true;
  else if (!strcasecmp(v, "false") || !strcasecmp(v, "off") || !strcasecmp(v, "no") ||
           !std::strcmp(v, "0"))
    out = false;
}

}  // namespace

TextRendering TextRenderingFromResources(const std::string& resources) {
  TextRendering r;
  ReadBool(resources, "antialias", r.antialias);
  ReadBool(resources, "hinting", r.hinting);
  if (const auto style = Resource(resources, "hintstyle")) {
    const char* names[] = {"hintnone", "hintslight", "hintmedium", "hintfull"};
    for (int i = 0; i < 4; ++i)
      if (!strcasecmp(style->c_str(), names[i])) r.hintStyle = i;
  }
  if (const auto rgba = Resource(resources, "rgba")) {
    using S = TextRendering::Subpixel;
    const std::pair<const char*, S> names[] = {{"none", S::kNone},
                                               {"rgb", S::kRgb},
                                               {"bgr", S::kBgr},
                                               {"vrgb", S::kVrgb},
                                               {"vbgr", S::kVbgr}};
    for (const auto& [name, value] : names)
      if (!strcasecmp(rgba->c_str(), name)) r.subpixel = value;
  }
  return r;
}

int ScreenDpi() { return gui::XftDpiFromResources(X().resources); }

}  // namespace xcbgui
