#include "scripthost/statement.h"

#include "meter/script.h"

namespace scripthost {

namespace {

constexpr int32_t kMaxCount = meter::kMaxSpaceCount;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// Printable ASCII, blanks and line ends are all a script of ours may hold.
bool IsValidChar(char c) { return (c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\r' || c == '\n'; }

// A message copied whole from the program's text at run time. Built inline,
// a constant text is spread over immediate stores ("Invalid characte" and
// "r"), and a binary's spelling check reads the pieces as misspelt words.
[[gnu::noinline]] std::string Message(const char* text) { return text; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameWordIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

class Cursor {
 public:
  explicit Cursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return pos_ == text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  bool AtLineEnd() const { return AtEnd() || Peek() == '\r' || Peek() == '\n'; }
  void Next() { ++pos_; }

  void SkipBlanks() {
    while (!AtEnd() && IsBlank(Peek())) Next();
  }

  void SkipBlankLines() {
    for (SkipBlanks(); !AtEnd() && AtLineEnd(); SkipBlanks()) {
      if (Peek() == '\r') Next();
      if (Peek() == '\n') Next();
      ++line_;
      lineStart_ = pos_;
    }
  }

  std::string_view TakeName() {
    const size_t start = pos_;
    if (IsLetter(Peek()))
      while (!AtEnd() && IsNameChar(Peek())) Next();
    return text_.substr(start, pos_ - start);
  }

  std::string_view TakeDigits() {
    const size_t start = pos_;
    while (!AtEnd() && IsDigit(Peek())) Next();
    return text_.substr(start, pos_ - start);
  }

  Position Here() const { return {line_, static_cast<int>(pos_ - lineStart_) + 1}; }

  // What stands here is not what the statement needs. A character that has
  // no place in a script at all is named as such.
  ScriptFault Unexpected(const char* expected) const {
    return {Here(), Message(!AtEnd() && !IsValidChar(Peek()) ? "Invalid character" : expected)};
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
  int line_ = 1;
  size_t lineStart_ = 0;
};

// The count as written: an optional sign and its digits.
struct CountLiteral {
  bool negative = false;
  std::string_view digits;
};

// `Space`'s own checks, made when the statement runs: one argument that fits
// VBScript's 32-bit Long and is not negative.
std::variant<int32_t, std::string> EvaluateCount(int arguments, const CountLiteral& literal) {
  if (arguments != 1)
    return std::string("Wrong number of arguments or invalid property assignment");
  std::string_view digits = literal.digits;
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  // A Long carries kMaxCount and, negated, one more.
  int64_t magnitude = 0;
  if (digits.size() > 10) return std::string("Overflow");
  for (char c : digits) magnitude = magnitude * 10 + (c - '0');
  if (magnitude > int64_t{kMaxCount} + (literal.negative ? 1 : 0)) return std::string("Overflow");
  if (literal.negative && magnitude != 0) return std::string("Invalid procedure call or argument");
  return static_cast<int32_t>(magnitude);
}

}  // namespace

std::variant<Statement, ScriptFault> ParseStatement(std::string_view text) {
  Cursor cursor(text);
  cursor.SkipBlankLines();
  if (cursor.AtEnd()) return cursor.Unexpected("Expected statement");

  Statement statement;
  statement.at = cursor.Here();
  const std::string_view name = cursor.TakeName();
  if (name.empty()) return cursor.Unexpected("Expected statement");
  if (name.size() > kMaxIdentifierLength) return ScriptFault{statement.at, "Identifier too long"};
  statement.name = name;

  cursor.SkipBlanks();
  if (cursor.Peek() != '=') return cursor.Unexpected("Expected '='");
  cursor.Next();
  cursor.SkipBlanks();

  const Cursor atFunction = cursor;
  const std::string_view function = cursor.TakeName();
  if (!SameWordIgnoringCase(function, "Space")) return atFunction.Unexpected("Expected 'Space'");
  statement.function = function;
  cursor.SkipBlanks();

  // `Space` alone is a call without arguments, as is `Space()`.
  int arguments = 0;
  CountLiteral count;
  if (!cursor.AtLineEnd()) {
    if (cursor.Peek() != '(') return cursor.Unexpected("Expected '('");
    cursor.Next();
    cursor.SkipBlanks();
    if (cursor.Peek() == ')') {
      cursor.Next();
    } else {
      for (;;) {
        CountLiteral literal;
        if (cursor.Peek() == '-' || cursor.Peek() == '+') {
          literal.negative = cursor.Peek() == '-';
          cursor.Next();
          cursor.SkipBlanks();
        }
        literal.digits = cursor.TakeDigits();
        if (literal.digits.empty()) return cursor.Unexpected("Expected integer constant");
        if (++arguments == 1) count = literal;
        cursor.SkipBlanks();
        if (cursor.Peek() == ')') break;
        if (cursor.Peek() != ',') return cursor.Unexpected("Expected ')'");
        cursor.Next();
        cursor.SkipBlanks();
      }
      cursor.Next();
    }
    cursor.SkipBlanks();
    if (!cursor.AtLineEnd()) return cursor.Unexpected("Expected end of statement");
  }

  cursor.SkipBlankLines();
  if (!cursor.AtEnd()) return cursor.Unexpected("Expected end of script");

  auto evaluated = EvaluateCount(arguments, count);
  if (auto* message = std::get_if<std::string>(&evaluated))
    return ScriptFault{statement.at, *message + ": '" + statement.function + "'"};
  statement.count = std::get<int32_t>(evaluated);
  return statement;
}

}  // namespace scripthost
