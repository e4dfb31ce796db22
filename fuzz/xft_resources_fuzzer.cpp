// The X resource database is any text the desktop, or any client of the X
// server, put there. Whatever it holds, the text settings stay within their
// range, and Xft.dpi gives the design's resolution or one within bounds: the
// one std::from_chars and rounding give, for every number of at most 15
// significant digits (beyond those, a double is not the number any more).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "gui/dpi.h"
#include "gui/xcb/xcb_resources.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The significant digits of the number at the start of `text`, leading and
// trailing zeros left out.
size_t SignificantDigits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c == '.') continue;
    if (c < '0' || c > '9') break;
    if (c != '0' || !digits.empty()) digits += c;
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits.size();
}

// The resolution as a double read it.
int DoubleDpi(const std::string& value) {
  double dpi = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), dpi);
  if (ec != std::errc() || !(dpi >= 24 && dpi <= 960)) return gui::kDesignDpi;
  return static_cast<int>(std::lround(dpi));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const xcbgui::TextRendering r = xcbgui::TextRenderingFromResources(text);
  Check(r.hintStyle >= 0 && r.hintStyle <= 3);
  const int dpi = xcbgui::XftDpiFromResources(text);
  Check(dpi == gui::kDesignDpi || (dpi >= 24 && dpi <= 960));
  const auto value = xcbgui::XftResource(text, "dpi");
  if (!value) {
    Check(dpi == gui::kDesignDpi);
  } else if (SignificantDigits(*value) <= 15) {
    Check(dpi == DoubleDpi(*value));
  }
  return 0;
}
