#pragma once
// What the desktop's X resource database says about text: its resolution and
// how to rasterise it, read from the database's text as Xft reads it.
#include <optional>
#include <string>
#include <string_view>

namespace xcbgui {

// The value of Xft's resource `name` ("dpi", "antialias"): "Xft.name" before
// "Xft*name" before "*name", a later line before an earlier one of the same
// rank; the name's case is not looked at (resource classes are capitalised).
std::optional<std::string> XftResource(std::string_view resources, std::string_view name);

// How text is rasterised: the Xft.* resources, Debian's defaults where unset.
struct TextRendering {
  enum class Subpixel { kNone, kRgb, kBgr, kVrgb, kVbgr };
  bool antialias = true;
  bool hinting = true;
  int hintStyle = 1;  // 0 none, 1 slight, 2 medium, 3 full
  Subpixel subpixel = Subpixel::kNone;
  bool operator==(const TextRendering&) const = default;
};
TextRendering TextRenderingFromResources(std::string_view resources);

// The text resolution (Xft.dpi), as GTK and Qt read it; kDesignDpi where it
// is missing or not a sane number.
int XftDpiFromResources(std::string_view resources);

}  // namespace xcbgui
