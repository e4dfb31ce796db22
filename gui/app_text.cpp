#include "gui/app_text.h"

#include <cstdint>
#include <utility>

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

// The code point that starts `text` and its length in bytes; a byte that
// starts no well-formed UTF-8 sequence stands for itself, length 1.
std::pair<char32_t, size_t> DecodeUtf8(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  char32_t c = 0, least = 0;
  if (lead < 0x80) return {lead, 1};
  if ((lead & 0xE0) == 0xC0)
    length = 2, c = lead & 0x1F, least = 0x80;
  else if ((lead & 0xF0) == 0xE0)
    length = 3, c = lead & 0x0F, least = 0x800;
  else if ((lead & 0xF8) == 0xF0)
    length = 4, c = lead & 0x07, least = 0x10000;
  else
    return {lead, 1};
  if (text.size() < length) return {lead, 1};
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {lead, 1};
    c = c << 6 | (byte(i) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return {lead, 1};
  return {c, length};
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
  const size_t firstLength = DecodeUtf8(name).second;
  title.append(name.substr(0, firstLength));
  for (size_t i = firstLength; i < name.size();) {
    const auto [c, length] = DecodeUtf8(name.substr(i));
    if (length == 1 && c >= 0x80)
      title += name[i];
    else
      AppendUtf8(title, LowerCase(c));
    i += length;
  }
  return title;
}

std::string ExceptionBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

}  // namespace gui
