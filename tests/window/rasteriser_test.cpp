// FreeType is in the process only while text is rasterised: the window's
// figures, whatever their digits, draw from the glyphs already on the X
// server; a character or a size not there yet brings FreeType back for it,
// and it goes again once the loop waits.
#include <fstream>
#include <string>

#include "gui/xcb/xcb_text.h"
#include "tests/support/window_fixture.h"

namespace {

using namespace window_test;

// The first library of FreeType's, or of those it brings, that the process
// maps; empty when none is.
std::string MappedRasteriser() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    for (const char* name : {"libfreetype", "libpng16", "libbrotli"})
      if (line.find(name) != std::string::npos) return line;
  return {};
}

void PaintWholeWindow() {
  const TBounds client = Form1->ClientBounds();
  FormImpl(*Form1).PaintNow({0, 0, client.width, client.height});
}

TEST(Rasteriser, TheWindowAtRestMapsNoFreeType) {
  RunEventLoop(30);
  EXPECT_EQ(MappedRasteriser(), "");
}

TEST(Rasteriser, TheFiguresDrawWithoutFreeType) {
  // Every digit in each place, up to a machine of a pebibyte.
  const meter::MemoryFigures table[] = {
      {17179869184, 9876543210, 21474836480, 13579246800},
      {1099511627776, 1, 1099511627776, 1},
      {4294967296000, 2468013579000, 8589934592000, 3692581470000},
      {1125899906842624, 987654321098765, 1125899906842624, 0},
  };
  RunEventLoop(30);
  for (const meter::MemoryFigures& f : table) {
    figures = f;
    Form1->Timer1Timer(nullptr);
    PaintWholeWindow();
    EXPECT_EQ(MappedRasteriser(), "")
        << Form1->Label1->Caption() << " / " << Form1->Label3->Caption();
    RunEventLoop(20);
  }
  // The button's text while it waits, in the form's font.
  xcbgui::Font& buttons = xcbgui::Font::AtPixels(FormImpl(*Form1).fontPixels);
  EXPECT_GT(buttons.Width("Liberando 1234567890 bytes "), 0);
  EXPECT_EQ(MappedRasteriser(), "");
}

TEST(Rasteriser, TextNotOnTheServerYetBringsFreeTypeBackUntilTheLoopWaits) {
  struct Case {
    const char* what;
    int pixels;  // 0: the form's font
    const char* text;
  };
  const Case table[] = {
      {"a Latin-1 letter the program never writes", 0, "\xC3\x9F"},  // ß
      {"a character beyond Latin-1", 0, "\xE2\x82\xAC"},             // €
      {"a size nothing has used", 41, "Memoria"},                    // made with its glyphs
      {"a new size and a new character", 43,
       "\xC3\xB1"
       "and\xC3\xBA"},  // ñandú
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    RunEventLoop(20);
    ASSERT_EQ(MappedRasteriser(), "");
    xcbgui::Font& font = xcbgui::Font::AtPixels(c.pixels ? c.pixels : FormImpl(*Form1).fontPixels);
    const int width = font.Width(c.text);
    EXPECT_GT(width, 0);
    EXPECT_GT(font.Height(), 0);
    EXPECT_NE(MappedRasteriser(), "");
    RunEventLoop(20);
    EXPECT_EQ(MappedRasteriser(), "");
    // From then on the glyphs come from the server, as wide as they were.
    EXPECT_EQ(font.Width(c.text), width);
    EXPECT_EQ(font.Width(std::string(c.text) + c.text), 2 * width);
    EXPECT_EQ(MappedRasteriser(), "");
  }
}

TEST(Rasteriser, AnErrorBoxWaitsWithoutFreeType) {
  // Curly quotes: characters no text drew before.
  const std::string message = "/proc/meminfo has no \xE2\x80\x9CMemTotal\xE2\x80\x9D line";
  RunEventLoop(20);
  bool raised = false;
  int openTicks = 0;
  std::string mappedWhileOpen = "never looked";
  TTimer driver(*Form1, 20);
  driver.OnTimer = [&](TObject*) {
    if (test_support::OpenErrorBoxText() && ++openTicks == 5) mappedWhileOpen = MappedRasteriser();
    if (raised) return;
    raised = true;
    failure = message;
    Form1->Timer1Timer(nullptr);
  };
  const std::vector<SeenBox> boxes = WatchErrorBoxes(
                                         [&] {
                                           while (openTicks < 5 || test_support::OpenErrorBoxText())
                                             RunEventLoop(20);
                                         },
                                         std::chrono::milliseconds(250))
                                         .boxes;
  failure.clear();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, message + ".");
  EXPECT_EQ(mappedWhileOpen, "");
  RunEventLoop(20);
  EXPECT_EQ(MappedRasteriser(), "");
}

}  // namespace
