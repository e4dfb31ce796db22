#include "meter/script.h"

#include <algorithm>

namespace meter {

namespace {

// The script's one line up to its count.
constexpr std::string_view kScriptHead = "FreeMem = Space(";

}  // namespace

ShellRequest ScriptOpenRequest() { return {"open", kScriptName, "", "", kSwShow}; }

std::string ScriptLine(std::string_view spaceCountText) {
  return std::string(kScriptHead) + std::string(spaceCountText) + ")";
}

std::string ReleasingCaption(std::string_view spaceCountText) {
  return "Liberando " + std::string(spaceCountText) + " bytes ";
}

bool IsOwnScript(std::string_view content) {
  // The head, or a beginning of it.
  const size_t head = std::min(content.size(), kScriptHead.size());
  if (content.substr(0, head) != kScriptHead.substr(0, head)) return false;
  content.remove_prefix(head);
  // Then a count of at most ten digits, possibly cut short.
  size_t digits = 0;
  while (digits < content.size() && content[digits] >= '0' && content[digits] <= '9') ++digits;
  if (digits > 10) return false;
  content.remove_prefix(digits);
  // Then a beginning of ")\r\n", and nothing after it.
  constexpr std::string_view kTail = ")\r\n";
  return content.size() <= kTail.size() && content == kTail.substr(0, content.size());
}

}  // namespace meter
