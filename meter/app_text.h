#pragma once
#include <string>
#include <string_view>

namespace meter {

// The application title before anything sets it: the executable's file name
// without its directory, cut at the first ".", the first letter kept and the
// rest lowered ("C:\\x\\VAREVIR.EXE" gives "Varevir").
std::string DefaultApplicationTitle(std::string_view exePath);

// The text of the default exception box: the message, with a "." appended
// unless its last byte is "." or sorts before it.
std::string ExceptionBoxText(std::string_view message);

}  // namespace meter
