#pragma once
#include <string>
#include <string_view>

namespace gui {

// The application title before anything sets it: the executable's file name
// (UTF-8) without its directory, cut at the first ".", the first character
// kept and every later letter lowered, in any script ("C:\\x\\VAREVIR.EXE"
// gives "Varevir", "MEDICI\xC3\x93N.v2.EXE" gives "Medici\xC3\xB3n").
std::string DefaultApplicationTitle(std::string_view exePath);

// The text of the default exception box: the message, with a "." appended
// unless its last byte is "." or sorts before it.
std::string ExceptionBoxText(std::string_view message);

}  // namespace gui
