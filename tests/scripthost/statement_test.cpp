#include "scripthost/statement.h"

#include <gtest/gtest.h>

#include <string>

namespace scripthost {
namespace {

struct Accepted {
  std::string text;
  std::string name;
  int32_t count;
};

class AcceptedStatement : public testing::TestWithParam<Accepted> {};

TEST_P(AcceptedStatement, GivesNameAndCount) {
  const auto parsed = ParseStatement(GetParam().text);
  const auto* statement = std::get_if<Statement>(&parsed);
  ASSERT_NE(statement, nullptr) << std::get<ScriptFault>(parsed).message;
  EXPECT_EQ(statement->name, GetParam().name);
  EXPECT_EQ(statement->count, GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, AcceptedStatement,
    testing::Values(
        // The meter's own line, then its line end varied.
        Accepted{"FreeMem = Space(26843545)\r\n", "FreeMem", 26843545},
        Accepted{"FreeMem = Space(26843545)\n", "FreeMem", 26843545},
        Accepted{"FreeMem = Space(26843545)", "FreeMem", 26843545},
        Accepted{"FreeMem = Space(26843545)\r", "FreeMem", 26843545},
        // Blanks and tabs anywhere between the parts, or none; any case.
        Accepted{"FreeMem=Space(5)", "FreeMem", 5},
        Accepted{" \tx_1\t=\tSPACE ( 7 ) \r\n", "x_1", 7}, Accepted{"a = space(+ 3)", "a", 3},
        // Blank lines around the one statement.
        Accepted{"\n\r\n \t\r\nA = Space(1)\r\n\r\n  \n", "A", 1},
        // The ends of the range of counts.
        Accepted{"a = Space(0)", "a", 0}, Accepted{"a = Space(-0)", "a", 0},
        Accepted{"a = Space(2147483647)", "a", 2147483647},
        Accepted{"a = Space(0002147483647)", "a", 2147483647},
        // The longest name VBScript takes.
        Accepted{std::string(255, 'n') + " = Space(1)", std::string(255, 'n'), 1}));

struct Rejected {
  std::string text;
  int line;
  int column;
  std::string message;
};

void PrintTo(const Rejected& r, std::ostream* os) { *os << testing::PrintToString(r.text); }

class RejectedStatement : public testing::TestWithParam<Rejected> {};

TEST_P(RejectedStatement, SaysWhatAndWhere) {
  const auto parsed = ParseStatement(GetParam().text);
  const auto* fault = std::get_if<ScriptFault>(&parsed);
  ASSERT_NE(fault, nullptr);
  EXPECT_EQ(fault->message, GetParam().message);
  EXPECT_EQ(fault->at.line, GetParam().line);
  EXPECT_EQ(fault->at.column, GetParam().column);
}

constexpr const char* kWrongArguments =
    "Wrong number of arguments or invalid property assignment: 'Space'";
constexpr const char* kNegative = "Invalid procedure call or argument: 'Space'";

INSTANTIATE_TEST_SUITE_P(
    CallFaults, RejectedStatement,
    testing::Values(
        // What the meter writes before its first readout.
        Rejected{"FreeMem = Space()\r\n", 1, 1, kWrongArguments},
        Rejected{"FreeMem = Space( )", 1, 1, kWrongArguments},
        Rejected{"FreeMem = Space", 1, 1, kWrongArguments},
        Rejected{"FreeMem = Space(1, 2)", 1, 1, kWrongArguments},
        Rejected{"FreeMem = Space(-1)", 1, 1, kNegative},
        // The most negative Long is still a Long, so it is refused as negative.
        Rejected{"FreeMem = Space(-2147483648)", 1, 1, kNegative},
        Rejected{"FreeMem = Space(2147483648)", 1, 1, "Overflow: 'Space'"},
        Rejected{"FreeMem = Space(-2147483649)", 1, 1, "Overflow: 'Space'"},
        Rejected{"FreeMem = Space(99999999999999999999)", 1, 1, "Overflow: 'Space'"},
        // The statement's own place and spelling are named.
        Rejected{"\r\n  x = space(-1)", 2, 3, "Invalid procedure call or argument: 'space'"}));

INSTANTIATE_TEST_SUITE_P(
    SyntaxFaults, RejectedStatement,
    testing::Values(Rejected{"", 1, 1, "Expected statement"},
                    Rejected{" \r\n\t\r\n", 3, 1, "Expected statement"},
                    Rejected{"1x = Space(1)", 1, 1, "Expected statement"},
                    Rejected{"_x = Space(1)", 1, 1, "Expected statement"},
                    Rejected{std::string(256, 'n') + " = Space(1)", 1, 1, "Identifier too long"},
                    Rejected{"FreeMem Space(1)", 1, 9, "Expected '='"},
                    Rejected{"Hello, world\r\n", 1, 6, "Expected '='"},
                    Rejected{"FreeMem = 5", 1, 11, "Expected 'Space'"},
                    Rejected{"FreeMem = Spaces(1)", 1, 11, "Expected 'Space'"},
                    Rejected{"FreeMem = Space 12", 1, 17, "Expected '('"},
                    Rejected{"FreeMem = Space(abc)", 1, 17, "Expected integer constant"},
                    Rejected{"FreeMem = Space(--1)", 1, 18, "Expected integer constant"},
                    Rejected{"FreeMem = Space(1,)", 1, 19, "Expected integer constant"},
                    Rejected{"FreeMem = Space(1.5)", 1, 18, "Expected ')'"},
                    Rejected{"FreeMem = Space(12", 1, 19, "Expected ')'"},
                    Rejected{"FreeMem = Space(1) x", 1, 20, "Expected end of statement"},
                    Rejected{"FreeMem = Space(1):y = Space(1)", 1, 19, "Expected end of statement"},
                    Rejected{"FreeMem = Space(1) ' note", 1, 20, "Expected end of statement"},
                    Rejected{"FreeMem = Space(1)\r\nFreeMem = Space(1)\r\n", 2, 1,
                             "Expected end of script"},
                    Rejected{"FreeMem = Space(1)\n\n  junk", 3, 3, "Expected end of script"},
                    // Bytes that have no place in a script are named as such.
                    Rejected{"\xEF\xBB\xBF"
                             "FreeMem = Space(1)",
                             1, 1, "Invalid character"},
                    Rejected{std::string("FreeMem = Space(1\0)", 19), 1, 18, "Invalid character"},
                    // The whole script is checked before the call: a syntax fault wins.
                    Rejected{"FreeMem = Space(-1)\r\nx", 2, 1, "Expected end of script"},
                    Rejected{"FreeMem = Space() x", 1, 19, "Expected end of statement"}));

}  // namespace
}  // namespace scripthost
