#include "gui/xcb/xcb_resources.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "gui/dpi.h"

namespace xcbgui {

namespace {

// The resolutions taken from Xft.dpi; anything else is a mistake.
constexpr int kMinDpi = 24;
constexpr int kMaxDpi = 960;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// ASCII only: resource names and Xft's values are.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [&lower](char x, char y) { return lower(x) == lower(y); });
}

// Xft's booleans: true, on, yes or a non-zero number; false, off, no or 0.
void ReadBool(std::string_view resources, std::string_view name, bool& out) {
  const auto value = XftResource(resources, name);
  if (!value) return;
  const std::string& v = *value;
  if (SameIgnoringCase(v, "true") || SameIgnoringCase(v, "on") || SameIgnoringCase(v, "yes") ||
      (!v.empty() && v[0] >= '1' && v[0] <= '9'))
    out = true;
  else if (SameIgnoringCase(v, "false") || SameIgnoringCase(v, "off") ||
           SameIgnoringCase(v, "no") || v == "0")
    out = false;
}

// The resolution a decimal number asks for: its value rounded to a whole
// number, halves up, if that value lies within [kMinDpi, kMaxDpi]. The
// number is what std::from_chars reads: digits with at most one point among
// them, then an optional exponent ("1.44e2"); no sign, no hexadecimal, no
// infinity; whatever follows it is not looked at. Its value is taken exactly,
// as a decimal: only the first significant digits a resolution below 1000
// can use are kept, and whether any later one is not 0.
std::optional<int> DecimalDpi(std::string_view text) {
  constexpr int kKept = 4;  // three whole digits and the one that rounds them
  int digits[kKept] = {};
  int kept = 0;
  bool nonZeroBeyond = false;
  // The number is 0.d1d2d3... times 10 to the power `point`.
  int64_t point = 0;
  bool anyDigit = false, afterPoint = false;
  size_t i = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !afterPoint) {
      afterPoint = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    anyDigit = true;
    if (c == '0' && kept == 0) {  // a leading zero only moves the point
      if (afterPoint) --point;
      continue;
    }
    if (!afterPoint) ++point;
    if (kept < kKept)
      digits[kept++] = c - '0';
    else if (c != '0')
      nonZeroBeyond = true;
  }
  if (!anyDigit) return std::nullopt;
  // An exponent counts only with a digit: "144e" is 144 followed by an "e".
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    const bool negative = j < text.size() && text[j] == '-';
    if (j < text.size() && (text[j] == '-' || text[j] == '+')) ++j;
    if (j < text.size() && text[j] >= '0' && text[j] <= '9') {
      int64_t exponent = 0;
      // Past a million the value is out of range either way; it stops growing.
      for (; j < text.size() && text[j] >= '0' && text[j] <= '9'; ++j)
        exponent = std::min<int64_t>(exponent * 10 + (text[j] - '0'), 1000000);
      point += negative ? -exponent : exponent;
    }
  }
  // Within the bounds, the number has two or three whole digits.
  if (kept == 0 || point < 2 || point > 3) return std::nullopt;
  int whole = 0;
  for (int k = 0; k < point; ++k) whole = whole * 10 + digits[k];
  const int rounding = digits[point];
  for (int k = static_cast<int>(point); k < kept; ++k) nonZeroBeyond |= digits[k] != 0;
  if (whole < kMinDpi || whole > kMaxDpi || (whole == kMaxDpi && nonZeroBeyond))
    return std::nullopt;
  return whole + (rounding >= 5 ? 1 : 0);
}

}  // namespace

std::optional<std::string> XftResource(std::string_view resources, std::string_view name) {
  std::optional<std::string> value;
  int best = 0;
  while (!resources.empty()) {
    const size_t end = std::min(resources.find('\n'), resources.size());
    const std::string_view line = resources.substr(0, end);
    resources.remove_prefix(std::min(end + 1, resources.size()));
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, colon));
    if (key.size() <= name.size() || !SameIgnoringCase(key.substr(key.size() - name.size()), name))
      continue;
    const std::string_view prefix = key.substr(0, key.size() - name.size());
    const int rank = prefix == "Xft." ? 3 : prefix == "Xft*" ? 2 : prefix == "*" ? 1 : 0;
    if (rank == 0 || rank < best) continue;
    best = rank;
    value = std::string(Trim(line.substr(colon + 1)));
  }
  return value;
}

TextRendering TextRenderingFromResources(std::string_view resources) {
  TextRendering r;
  ReadBool(resources, "antialias", r.antialias);
  ReadBool(resources, "hinting", r.hinting);
  if (const auto style = XftResource(resources, "hintstyle")) {
    const char* names[] = {"hintnone", "hintslight", "hintmedium", "hintfull"};
    for (int i = 0; i < 4; ++i)
      if (SameIgnoringCase(*style, names[i])) r.hintStyle = i;
  }
  if (const auto rgba = XftResource(resources, "rgba")) {
    using S = TextRendering::Subpixel;
    const std::pair<const char*, S> names[] = {{"none", S::kNone},
                                               {"rgb", S::kRgb},
                                               {"bgr", S::kBgr},
                                               {"vrgb", S::kVrgb},
                                               {"vbgr", S::kVbgr}};
    for (const auto& [n, value] : names)
      if (SameIgnoringCase(*rgba, n)) r.subpixel = value;
  }
  return r;
}

int XftDpiFromResources(std::string_view resources) {
  const auto value = XftResource(resources, "dpi");
  if (!value) return gui::kDesignDpi;
  return DecimalDpi(*value).value_or(gui::kDesignDpi);
}

}  // namespace xcbgui
