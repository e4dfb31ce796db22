#include "gui/dpi.h"

#include <charconv>
#include <cmath>

namespace gui {

int XftDpiFromResources(std::string_view resources) {
  constexpr std::string_view kKey = "Xft.dpi:";
  size_t at = 0;
  while ((at = resources.find(kKey, at)) != std::string_view::npos) {
    if (at == 0 || resources[at - 1] == '\n') break;
    at += kKey.size();
  }
  if (at == std::string_view::npos) return kDesignDpi;
  std::string_view rest = resources.substr(at + kKey.size());
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
  double dpi = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), dpi);
  if (ec != std::errc() || !(dpi >= 24 && dpi <= 960)) return kDesignDpi;
  return static_cast<int>(std::lround(dpi));
}

int ScaleToDpi(int designValue, int dpi) {
  const long long scaled = static_cast<long long>(designValue) * dpi;
  const long long half = kDesignDpi / 2;
  return static_cast<int>(scaled >= 0 ? (scaled + half) / kDesignDpi
                                      : -((-scaled + half) / kDesignDpi));
}

TBounds ScaleToDpi(const TBounds& d, int dpi) {
  return {ScaleToDpi(d.left, dpi), ScaleToDpi(d.top, dpi), ScaleToDpi(d.width, dpi),
          ScaleToDpi(d.height, dpi)};
}

}  // namespace gui
