#include "gui/app_text.h"

#include <cstdint>

#include "gui/utf8.h"

namespace gui {

namespace {

struct LowerCaseRun {
  char32_t first, last;
  int32_t delta, stride;
};

// Unicode's simple lowercase mappings: what Windows' own lowering gives a
// file name, for every script, not only A-Z.
constexpr LowerCaseRun kLowerCaseRuns[] = {
#include "gui/lower_case_table.inc"
};

char32_t LowerCase(char32_t c) {
  if (c < 0x80) return c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c;
  for (const LowerCaseRun& run : kLowerCaseRuns)
    if (c >= run.first && c <= run.last && (c - run.first) % run.stride == 0)
      return static_cast<char32_t>(static_cast<int32_t>(c) + run.delta);
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::string DefaultApplicationTitle(std::string_view exePath) {
  const auto slash = exePath.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? exePath : exePath.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  if (name.empty()) return {};
  // The first character as it is; every later letter lowered. Bytes that are
  // no UTF-8 (a Linux file name may hold any) pass unchanged.
  std::string title;
  title.reserve(name.size());
  const size_t firstLength = DecodeUtf8Char(name).length;
  title.append(name.substr(0, firstLength));
  for (size_t i = firstLength; i < name.size();) {
    const Utf8Char c = DecodeUtf8Char(name.substr(i));
    if (c.valid)
      AppendUtf8(title, LowerCase(c.code));
    else
      title += name[i];
    i += c.length;
  }
  return title;
}

std::string ExceptionBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace gui
