#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace scripthost {

// A place in the script, both counted from 1.
struct Position {
  int line = 1;
  int column = 1;
};

// The one statement the host runs: `Name = Space(N)`.
struct Statement {
  std::string name;
  std::string function;  // "Space" as the script spells it, for messages
  int32_t count = 0;
  Position at;  // where the statement starts
};

// Why the script cannot run, in VBScript's own words where it has them, and
// where: the faulty character for a syntax fault, the statement's start for a
// fault of the call itself.
struct ScriptFault {
  Position at;
  std::string message;
};

// The longest name VBScript takes.
inline constexpr size_t kMaxIdentifierLength = 255;

// Reads the whole script text. Blank lines may come before and after the
// statement; lines end in CR LF, LF or CR. Faults in the text win over faults
// of the call, as VBScript compiles the script before it runs any of it.
std::variant<Statement, ScriptFault> ParseStatement(std::string_view text);

}  // namespace scripthost
