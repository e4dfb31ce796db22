#include "scripthost/statement.h"

#include <gtest/gtest.h>

#include <string>

namespace scripthost {
namespace {

struct Accepted {
  std::string caseName;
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
        Accepted{"OwnLine", "FreeMem = Space(26843545)\r\n", "FreeMem", 26843545},
        Accepted{"UnixLineEnd", "FreeMem = Space(26843545)\n", "FreeMem", 26843545},
        Accepted{"NoLineEnd", "FreeMem = Space(26843545)", "FreeMem", 26843545},
        Accepted{"CarriageReturnOnly", "FreeMem = Space(26843545)\r", "FreeMem", 26843545},
        // Blanks and tabs anywhere between the parts, or none; any case.
        Accepted{"NoBlanks", "FreeMem=Space(5)", "FreeMem", 5},
        Accepted{"TabsAndOtherCase", " \tx_1\t=\tSPACE ( 7 ) \r\n", "x_1", 7},
        Accepted{"PlusSign", "a = space(+ 3)", "a", 3},
        // Blank lines around the one statement.
        Accepted{"BlankLinesAround", "\n\r\n \t\r\nA = Space(1)\r\n\r\n  \n", "A", 1},
        // The ends of the range of counts.
        Accepted{"ZeroCount", "a = Space(0)", "a", 0},
        Accepted{"NegativeZero", "a = Space(-0)", "a", 0},
        Accepted{"LargestCount", "a = Space(2147483647)", "a", 2147483647},
        Accepted{"LeadingZeros", "a = Space(0002147483647)", "a", 2147483647},
        // The longest name VBScript takes.
        Accepted{"LongestName", std::string(255, 'n') + " = Space(1)", std::string(255, 'n'), 1}),
    [](const auto& p) { return p.param.caseName; });

struct Rejected {
  std::string caseName;
  std::string text;
  int line;
  int column;
  std::string message;
};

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
        Rejected{"EmptyCountBeforeTheFirstTick", "FreeMem = Space()\r\n", 1, 1, kWrongArguments},
        Rejected{"BlankCount", "FreeMem = Space( )", 1, 1, kWrongArguments},
        Rejected{"NoParentheses", "FreeMem = Space", 1, 1, kWrongArguments},
        Rejected{"TwoArguments", "FreeMem = Space(1, 2)", 1, 1, kWrongArguments},
        Rejected{"NegativeCount", "FreeMem = Space(-1)", 1, 1, kNegative},
        // The most negative Long is still a Long, so it is refused as negative.
        Rejected{"MostNegativeLong", "FreeMem = Space(-2147483648)", 1, 1, kNegative},
        Rejected{"OneAboveTheLargestLong", "FreeMem = Space(2147483648)", 1, 1,
                 "Overflow: 'Space'"},
        Rejected{"OneBelowTheMostNegativeLong", "FreeMem = Space(-2147483649)", 1, 1,
                 "Overflow: 'Space'"},
        Rejected{"TwentyDigits", "FreeMem = Space(99999999999999999999)", 1, 1,
                 "Overflow: 'Space'"},
        // The statement's own place and spelling are named.
        Rejected{"PlaceAndSpellingNamed", "\r\n  x = space(-1)", 2, 3,
                 "Invalid procedure call or argument: 'space'"}),
    [](const auto& p) { return p.param.caseName; });

INSTANTIATE_TEST_SUITE_P(
    SyntaxFaults, RejectedStatement,
    testing::Values(
        Rejected{"Empty", "", 1, 1, "Expected statement"},
        Rejected{"OnlyBlankLines", " \r\n\t\r\n", 3, 1, "Expected statement"},
        Rejected{"NameStartsWithDigit", "1x = Space(1)", 1, 1, "Expected statement"},
        Rejected{"NameStartsWithUnderscore", "_x = Space(1)", 1, 1, "Expected statement"},
        Rejected{"NameTooLong", std::string(256, 'n') + " = Space(1)", 1, 1, "Identifier too long"},
        Rejected{"NoEqualsSign", "FreeMem Space(1)", 1, 9, "Expected '='"},
        Rejected{"NotAnAssignment", "Hello, world\r\n", 1, 6, "Expected '='"},
        Rejected{"NotACall", "FreeMem = 5", 1, 11, "Expected 'Space'"},
        Rejected{"OtherFunction", "FreeMem = Spaces(1)", 1, 11, "Expected 'Space'"},
        Rejected{"NoOpeningParenthesis", "FreeMem = Space 12", 1, 17, "Expected '('"},
        Rejected{"CountNotANumber", "FreeMem = Space(abc)", 1, 17, "Expected integer constant"},
        Rejected{"DoubleMinus", "FreeMem = Space(--1)", 1, 18, "Expected integer constant"},
        Rejected{"EmptySecondArgument", "FreeMem = Space(1,)", 1, 19, "Expected integer constant"},
        Rejected{"Fraction", "FreeMem = Space(1.5)", 1, 18, "Expected ')'"},
        Rejected{"NoClosingParenthesis", "FreeMem = Space(12", 1, 19, "Expected ')'"},
        Rejected{"TrailingWord", "FreeMem = Space(1) x", 1, 20, "Expected end of statement"},
        Rejected{"SecondStatementOnTheLine", "FreeMem = Space(1):y = Space(1)", 1, 19,
                 "Expected end of statement"},
        Rejected{"TrailingComment", "FreeMem = Space(1) ' note", 1, 20,
                 "Expected end of statement"},
        Rejected{"SecondLine", "FreeMem = Space(1)\r\nFreeMem = Space(1)\r\n", 2, 1,
                 "Expected end of script"},
        Rejected{"TrailingJunkLine", "FreeMem = Space(1)\n\n  junk", 3, 3,
                 "Expected end of script"},
        // Bytes that have no place in a script are named as such.
        Rejected{"ByteOrderMark",
                 "\xEF\xBB\xBF"
                 "FreeMem = Space(1)",
                 1, 1, "Invalid character"},
        Rejected{"NulByte", std::string("FreeMem = Space(1\0)", 19), 1, 18, "Invalid character"},
        // The whole script is checked before the call: a syntax fault wins.
        Rejected{"SyntaxFaultBeforeCallFault", "FreeMem = Space(-1)\r\nx", 2, 1,
                 "Expected end of script"},
        Rejected{"SyntaxFaultAfterEmptyCall", "FreeMem = Space() x", 1, 19,
                 "Expected end of statement"}),
    [](const auto& p) { return p.param.caseName; });

}  // namespace
}  // namespace scripthost
