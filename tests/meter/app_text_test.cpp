#include "gui/app_text.h"

#include <gtest/gtest.h>

#include "gui/dpi.h"

namespace {

struct TitleCase {
  const char* name;
  const char* path;
  const char* title;
};

class DefaultTitle : public testing::TestWithParam<TitleCase> {};

TEST_P(DefaultTitle, IsTheFileNameCutAtTheFirstDotWithEveryLetterAfterTheFirstLowered) {
  EXPECT_EQ(gui::DefaultApplicationTitle(GetParam().path), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Names, DefaultTitle,
    testing::Values(
        TitleCase{"WindowsPath", "C:\\Archivos\\VAREVIR.EXE", "Varevir"},
        TitleCase{"LinuxPath", "/usr/bin/varevir", "varevir"},
        TitleCase{"DotInTheDirectory", "/opt/x.y/MyTool.Backup.exe", "Mytool"},
        TitleCase{"NoDirectoryNoDot", "VAREVIR", "Varevir"},
        TitleCase{"NothingBeforeTheDot", "C:\\x\\.EXE", ""},
        // Accented capitals are letters too: "MEDICIÓN" is "Medición".
        TitleCase{"LatinOne", "C:\\MEDICI\xC3\x93N.v2.EXE", "Medici\xC3\xB3n"},
        TitleCase{"LatinExtended",
                  "\xC5\x81\xC3\x93"
                  "D\xC5\xB9.EXE",
                  "\xC5\x81\xC3\xB3"
                  "d\xC5\xBA"},  // ŁÓDŹ
        TitleCase{"Greek", "\xCE\x9C\xCE\x9D\xCE\x97\xCE\x9C\xCE\x97.EXE",
                  "\xCE\x9C\xCE\xBD\xCE\xB7\xCE\xBC\xCE\xB7"},  // ΜΝΗΜΗ
        TitleCase{"Cyrillic", "\xD0\x9F\xD0\x90\xD0\x9C\xD0\xAF\xD0\xA2\xD0\xAC.EXE",
                  "\xD0\x9F\xD0\xB0\xD0\xBC\xD1\x8F\xD1\x82\xD1\x8C"},  // ПАМЯТЬ
        TitleCase{"FullWidth", "X\xEF\xBC\xA1\xEF\xBC\xA2.EXE", "X\xEF\xBD\x81\xEF\xBD\x82"},
        // Deseret, beyond the Basic Multilingual Plane.
        TitleCase{"FourByteLetters", "A\xF0\x90\x90\x80.EXE", "A\xF0\x90\x90\xA8"},
        // The first character keeps its case whatever its length.
        TitleCase{"AccentedFirstLetter", "/opt/\xC3\x89XITO", "\xC3\x89xito"},
        // Digits, signs and letters without case pass as they are.
        TitleCase{"NoCase", "AB-12_\xE6\x97\xA5\xE6\x9C\xAC.EXE", "Ab-12_\xE6\x97\xA5\xE6\x9C\xAC"},
        // A Linux file name may hold bytes that are no UTF-8: kept, and the
        // letters around them still lowered.
        TitleCase{"StrayBytes", "/tmp/AB\xC3X\xFFY\xE2\x82Z", "Ab\xC3x\xFFy\xE2\x82z"},
        TitleCase{"OverlongForm",
                  "/tmp/A\xC0\x81"
                  "B",
                  "A\xC0\x81"
                  "b"}),
    [](const testing::TestParamInfo<TitleCase>& param) { return std::string(param.param.name); });

TEST(ErrorBoxText, AppendsAFullStopUnlessTheMessageEndsInOneOrBelowIt) {
  EXPECT_EQ(gui::ExceptionBoxText("Cannot create free.vbs: Permission denied"),
            "Cannot create free.vbs: Permission denied.");
  EXPECT_EQ(gui::ExceptionBoxText("Done."), "Done.");
  EXPECT_EQ(gui::ExceptionBoxText("Really?"), "Really?.");
  // "-", "," and a blank sort before ".": nothing is added.
  EXPECT_EQ(gui::ExceptionBoxText("range 1-"), "range 1-");
  EXPECT_EQ(gui::ExceptionBoxText("trailing "), "trailing ");
  EXPECT_EQ(gui::ExceptionBoxText(""), "");
  // A byte above 0x7F sorts after ".", as the accented letters of code page 1252 do.
  EXPECT_EQ(gui::ExceptionBoxText("F\xC3\xADsica"), "F\xC3\xADsica.");
}

TEST(Dpi, ScalesDesignPixelsRoundingToNearest) {
  EXPECT_EQ(gui::ScaleToDpi(297, 96), 297);
  EXPECT_EQ(gui::ScaleToDpi(297, 144), 446);  // 445.5 rounds up
  EXPECT_EQ(gui::ScaleToDpi(-4, 144), -6);
  EXPECT_EQ(gui::ScaleToDpi(11, 120), 14);  // 13.75
}

}  // namespace
