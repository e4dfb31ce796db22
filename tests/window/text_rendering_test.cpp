// How the desktop's resources set the text's rasterising, as Xft reads them;
// Debian's defaults (grey anti-aliasing, slight hinting) where they say nothing.
#include <gtest/gtest.h>

#include "gui/xcb/xcb_impl.h"

namespace {

using xcbgui::TextRendering;
using Subpixel = TextRendering::Subpixel;

// One row of the table: a resource text and the whole rendering it must give.
struct ResourceCase {
  // Becomes the test's name suffix, so it must be unique among the rows and hold only letters,
  // digits and underscores.
  const char* name;
  const char* resources;
  // In order: anti-aliasing, hinting, hint style from 0 (hintnone) to 3 (hintfull), subpixel
  // order.
  TextRendering expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace; a
// failure then prints the row's name.
void PrintTo(const ResourceCase& c, std::ostream* os) { *os << c.name; }

class TextRenderingTest : public testing::TestWithParam<ResourceCase> {};

TEST_P(TextRenderingTest, ReadsTheXftResources) {
  // Compares all four fields, so a row that sets one resource also checks that the others keep
  // their defaults.
  EXPECT_EQ(xcbgui::TextRenderingFromResources(GetParam().resources), GetParam().expected);
}

// In TightBeatsLoose the later "*antialias: 0" loses to "Xft.antialias: 1", so anti-aliasing stays
// true: the closer binding decides, not the order of lines.
INSTANTIATE_TEST_SUITE_P(
    Resources, TextRenderingTest,
    testing::Values(
        ResourceCase{"NoneSet", "", {true, true, 1, Subpixel::kNone}},
        ResourceCase{"OthersOnly",
                     "Xft.dpi:\t120\nXTerm*faceName:\tmono\n",
                     {true, true, 1, Subpixel::kNone}},
        ResourceCase{"AntialiasOff", "Xft.antialias:\t0\n", {false, true, 1, Subpixel::kNone}},
        ResourceCase{"HintingFalse", "Xft.hinting:\tfalse\n", {true, false, 1, Subpixel::kNone}},
        ResourceCase{"HintFull", "Xft.hintstyle:\thintfull\n", {true, true, 3, Subpixel::kNone}},
        ResourceCase{"HintNone", "Xft.hintstyle:\thintnone\n", {true, true, 0, Subpixel::kNone}},
        ResourceCase{"SubpixelBgr", "Xft.rgba:\tbgr\n", {true, true, 1, Subpixel::kBgr}},
        ResourceCase{"SubpixelVrgb", "Xft.rgba:\tvrgb\n", {true, true, 1, Subpixel::kVrgb}},
        ResourceCase{"AllAtOnce",
                     "Xft.antialias: true\nXft.hinting: 1\nXft.hintstyle: hintmedium\n"
                     "Xft.rgba: rgb\n",
                     {true, true, 2, Subpixel::kRgb}},
        ResourceCase{"LooseBindings",
                     "*antialias:\tfalse\nXft*hintstyle:\thintfull\n",
                     {false, true, 3, Subpixel::kNone}},
        ResourceCase{"TightBeatsLoose",
                     "Xft.antialias:\t1\n*antialias:\t0\n",
                     {true, true, 1, Subpixel::kNone}},
        ResourceCase{"NonsenseIgnored",
                     "Xft.antialias:\tmaybe\nXft.rgba:\tcmyk\n",
                     {true, true, 1, Subpixel::kNone}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
