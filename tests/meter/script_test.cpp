#include "meter/script.h"

#include <gtest/gtest.h>

namespace {

struct OwnCase {
  const char* content;
  bool own;
};

class OwnScript : public testing::TestWithParam<OwnCase> {};

TEST_P(OwnScript, RecognisesWhatAnEarlierReleaseLeft) {
  EXPECT_EQ(meter::IsOwnScript(GetParam().content), GetParam().own) << GetParam().content;
}

INSTANTIATE_TEST_SUITE_P(
    Contents, OwnScript,
    testing::Values(
        // Whole lines, with and without a count.
        OwnCase{"FreeMem = Space(26843545)\r\n", true}, OwnCase{"FreeMem = Space()\r\n", true},
        OwnCase{"FreeMem = Space(2147483647)\r\n", true},
        // What a failed or cut-short write leaves.
        OwnCase{"", true}, OwnCase{"FreeMem = Spa", true}, OwnCase{"FreeMem = Space(123", true},
        OwnCase{"FreeMem = Space(123)\r", true},
        // Anything else belongs to someone else.
        OwnCase{"MsgBox \"hola\"\r\n", false},
        OwnCase{"FreeMem = Space(123)\r\nWScript.Echo 1\r\n", false},
        OwnCase{"FreeMem = Space(123)\n", false}, OwnCase{"freemem = space(1)\r\n", false},
        OwnCase{"FreeMem = Space(12345678901)\r\n", false},
        OwnCase{"FreeMem = Space(-1)\r\n", false}, OwnCase{"FreeMem = Space(1)\r\n\r\n", false}));

TEST(Script, LineAndCaptions) {
  EXPECT_EQ(meter::ScriptLine("26843545"), "FreeMem = Space(26843545)");
  EXPECT_EQ(meter::ReleasingCaption("26843545"), "Liberando 26843545 bytes ");
}

}  // namespace
