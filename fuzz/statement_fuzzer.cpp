// The script host reads whatever file it is handed. Whatever the text, the
// parser gives the one statement or a fault with a message and a place, and
// an accepted statement is one the host can run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "scripthost/statement.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = scripthost::ParseStatement(text);
  if (const auto* fault = std::get_if<scripthost::ScriptFault>(&parsed)) {
    Check(!fault->message.empty());
    Check(fault->at.line >= 1 && fault->at.column >= 1);
    return 0;
  }
  const auto& statement = std::get<scripthost::Statement>(parsed);
  Check(statement.count >= 0);
  Check(!statement.name.empty() && statement.name.size() <= scripthost::kMaxIdentifierLength);
  // The statement, written out plainly, reads back the same.
  const auto again = scripthost::ParseStatement(statement.name + " = Space(" +
                                                std::to_string(statement.count) + ")\r\n");
  const auto* same = std::get_if<scripthost::Statement>(&again);
  Check(same && same->name == statement.name && same->count == statement.count);
  return 0;
}
