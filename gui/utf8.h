#pragma once
// Reading UTF-8 text strictly: a sequence counts only in its shortest form,
// never a surrogate, never beyond U+10FFFF.
#include <cstddef>
#include <string>
#include <string_view>

namespace gui {

// The character that starts `text` (not empty) and its length in bytes. A
// byte that starts no well-formed sequence is not valid and has length 1.
struct Utf8Char {
  char32_t code;  // the byte itself where not valid
  size_t length;
  bool valid;
};
Utf8Char DecodeUtf8Char(std::string_view text);

// The code points of `text`; each byte that starts no well-formed sequence
// stands for U+FFFD, as a font draws it.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace gui
