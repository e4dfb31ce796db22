/*
 * Checks the text side of the release script: which file contents IsOwnScript accepts as left by
 * an earlier release, and the exact script line and caption built from a count. Contents are
 * accepted when they are the whole line or a beginning of it, the empty file included.
 */
#include "meter/script.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct OwnCase {
  const char* name;
  const char* content;
  bool own;
};

class OwnScript : public testing::TestWithParam<OwnCase> {};

TEST_P(OwnScript, RecognisesWhatAnEarlierReleaseLeft) {
  EXPECT_EQ(meter::IsOwnScript(GetParam().content), GetParam().own) << GetParam().content;
}

// The match is exact in letter case, line end and length. The largest count accepted here,
// 2147483647, has ten digits, and the one refused as too long has eleven.
INSTANTIATE_TEST_SUITE_P(
    Contents, OwnScript,
    testing::Values(
        // Whole lines, with and without a count.
        OwnCase{"WholeLine", "FreeMem = Space(26843545)\r\n", true},
        OwnCase{"WholeLineBeforeTheFirstTick", "FreeMem = Space()\r\n", true},
        OwnCase{"WholeLineAtTheCountCap", "FreeMem = Space(2147483647)\r\n", true},
        // What a failed or cut-short write leaves.
        OwnCase{"Empty", "", true}, OwnCase{"CutInTheWord", "FreeMem = Spa", true},
        OwnCase{"CutInTheCount", "FreeMem = Space(123", true},
        OwnCase{"CutBeforeTheLineFeed", "FreeMem = Space(123)\r", true},
        // Anything else belongs to someone else.
        OwnCase{"OtherScript", "MsgBox \"hola\"\r\n", false},
        OwnCase{"OwnLineThenMore", "FreeMem = Space(123)\r\nWScript.Echo 1\r\n", false},
        OwnCase{"UnixLineEnd", "FreeMem = Space(123)\n", false},
        OwnCase{"OtherCase", "freemem = space(1)\r\n", false},
        OwnCase{"CountPastTheCap", "FreeMem = Space(12345678901)\r\n", false},
        OwnCase{"NegativeCount", "FreeMem = Space(-1)\r\n", false},
        OwnCase{"TrailingBlankLine", "FreeMem = Space(1)\r\n\r\n", false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(Script, LineAndCaptions) {
  // The line carries no line end of its own; the "\r\n" in the whole-line cases above comes on top
  // of it.
  EXPECT_EQ(meter::ScriptLine("26843545"), "FreeMem = Space(26843545)");
  EXPECT_EQ(meter::ReleasingCaption("26843545"), "Liberando 26843545 bytes ");
}

}  // namespace
