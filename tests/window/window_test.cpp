// The main window under a real X server, fed small figures through its seam.
#include "tests/support/window_fixture.h"

#include "gui/xcb/xcb_window.h"

#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

using namespace window_test;

// The window as its layout made it, looked at before any tick.
struct NewWindow {
  std::string label1, label3, button, title, iconName, spaceCount;
  int32_t pb1Max = -1, pb1Position = -1, pb3Max = -1;
  bool buttonEnabled = false;
  int64_t freeTenths = -1, clickFreeTenths = -1;
  TBounds label1Bounds{}, label3Bounds{};
};
NewWindow newWindow;
[[maybe_unused]] const bool looked = LookAtTheNewWindow([] {
  newWindow = {Form1->Label1->Caption(),
               Form1->Label3->Caption(),
               Form1->Button1->Caption(),
               Application->Title(),
               TextProperty(MainXid(), "WM_ICON_NAME"),
               SpaceCountText,
               Form1->pb1->Max(),
               Form1->pb1->Position(),
               Form1->pb3->Max(),
               Form1->Button1->Enabled(),
               FreeTenths,
               ClickFreeTenths,
               Form1->Label1->Bounds(),
               Form1->Label3->Bounds()};
});

// Each test starts from a window at rest: no fault waiting in the seam, no
// click remembered, the button enabled and reading as it did when new.
class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    failure.clear();
    ClickFreeTenths = 0;
    Form1->Button1->SetCaption(newWindow.button);
    Form1->Button1->SetEnabled(true);
    Form1->Button1->Repaint();
  }
};

TEST_F(MainWindow, BeforeTheFirstTickShowsTheLayout) {
  EXPECT_EQ(newWindow.label1, "Memoria F\xC3\xADsica:");
  EXPECT_EQ(newWindow.label3, "Memoria Virtual:");
  EXPECT_EQ(newWindow.pb1Max, 100);
  EXPECT_EQ(newWindow.pb1Position, 0);
  EXPECT_EQ(newWindow.pb3Max, 100);
  EXPECT_TRUE(newWindow.buttonEnabled);
  EXPECT_EQ(newWindow.button, "Liberar memoria");
  EXPECT_EQ(newWindow.freeTenths, 0);
  EXPECT_EQ(newWindow.clickFreeTenths, 0);
  EXPECT_EQ(newWindow.spaceCount, "");
  // The title is the executable's name until a tick sets it.
  EXPECT_EQ(newWindow.title, "window_tests");
  EXPECT_EQ(newWindow.iconName, "window_tests");
}

TEST_F(MainWindow, PlacesItsControlsAsDesigned) {
  EXPECT_EQ(Form1->Dpi(), 96);
  EXPECT_EQ(Form1->ClientBounds(), (TBounds{191, 107, 297, 58}));
  EXPECT_EQ(Form1->pb1->Bounds(), (TBounds{0, 9, 297, 10}));
  EXPECT_EQ(Form1->pb3->Bounds(), (TBounds{0, 30, 297, 10}));
  EXPECT_EQ(Form1->Button1->Bounds(), (TBounds{0, 41, 297, 16}));
  // The labels keep their place and size themselves to their text (the
  // layout's, before a tick changes it).
  const TBounds l1 = newWindow.label1Bounds, l3 = newWindow.label3Bounds;
  EXPECT_EQ(l1.left, 1);
  EXPECT_EQ(l1.top, -4);
  EXPECT_EQ(l3.left, 0);
  EXPECT_EQ(l3.top, 16);
  // Measured in Arial Narrow's metrics (Liberation Sans Narrow), both texts
  // come out at the width the window was designed with.
  EXPECT_EQ(l1.width, 53);
  EXPECT_EQ(l3.width, 53);
  EXPECT_GE(l1.height, 10);
  EXPECT_LE(l1.height, 13);
}

TEST_F(MainWindow, TellsTheWindowManagerItsCaptionPlaceAndFixedSize) {
  const xcb_window_t xid = MainXid();
  EXPECT_EQ(TextProperty(xid, "WM_NAME"), "QORV Varevir de Tindaval");
  EXPECT_EQ(TextProperty(xid, "_NET_WM_NAME"), "QORV Varevir de Tindaval");
  EXPECT_EQ(TextProperty(xid, "WM_CLASS"), std::string("varevir\0Varevir\0", 16));
  xcb_size_hints_t hints{};
  xcb_connection_t* c = xcbgui::X().c;
  ASSERT_TRUE(xcb_icccm_get_wm_normal_hints_reply(c, xcb_icccm_get_wm_normal_hints(c, xid), &hints,
                                                  nullptr));
  EXPECT_TRUE(hints.flags & XCB_ICCCM_SIZE_HINT_US_POSITION);
  EXPECT_EQ(hints.x, 191);
  EXPECT_EQ(hints.y, 107);
  ASSERT_TRUE((hints.flags & XCB_ICCCM_SIZE_HINT_P_MIN_SIZE) &&
              (hints.flags & XCB_ICCCM_SIZE_HINT_P_MAX_SIZE));
  EXPECT_EQ(hints.min_width, 297);
  EXPECT_EQ(hints.max_width, 297);
  EXPECT_EQ(hints.min_height, 58);
  EXPECT_EQ(hints.max_height, 58);
  // The window has its icon, at more than one size.
  EXPECT_EQ(PropertyItems(xid, "_NET_WM_ICON"), 2u + 16 * 16 + 2 + 32 * 32 + 2 + 48 * 48);
}

// Large values are sent in pieces; what arrives is the whole value, in order,
// and it replaces what was there.
TEST_F(MainWindow, PropertiesArriveWholeWhateverTheirSize) {
  const xcb_window_t xid = MainXid();
  const xcb_atom_t atom = Atom("VAREVIR_TEST_VALUE");
  xcb_connection_t* c = xcbgui::X().c;
  for (const uint8_t format : {uint8_t{8}, uint8_t{32}})
    for (const size_t count : {size_t{0}, size_t{1}, size_t{255}, size_t{256}, size_t{257},
                               size_t{1024}, size_t{1025}, size_t{3661}}) {
      SCOPED_TRACE(testing::Message() << count << " items of " << int{format} << " bits");
      std::vector<uint32_t> value(count);
      for (size_t i = 0; i < count; ++i) value[i] = static_cast<uint32_t>(i * 2654435761u);
      std::vector<uint8_t> bytes(count);
      for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(value[i] >> 24);
      xcbgui::SetProperty(xid, atom, XCB_ATOM_CARDINAL, format, count,
                          format == 8 ? static_cast<const void*>(bytes.data()) : value.data());
      xcbgui::Flush();
      const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
          xcb_get_property_reply(
              c, xcb_get_property(c, 0, xid, atom, XCB_ATOM_CARDINAL, 0, 1 << 20), nullptr),
          &std::free);
      ASSERT_TRUE(reply);
      ASSERT_EQ(reply->value_len, count);
      const auto* got = static_cast<const uint8_t*>(xcb_get_property_value(reply.get()));
      if (format == 8) {
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), got));
      } else {
        std::vector<uint32_t> back(count);
        if (count > 0) std::memcpy(back.data(), got, count * 4);
        EXPECT_EQ(back, value);
      }
    }
  xcb_delete_property(c, xid, atom);
}

TEST_F(MainWindow, ATickShowsTheFiguresAndSetsTheTitle) {
  figures = {268435456, 100000000, 402653184, 201326592};
  Form1->Timer1Timer(nullptr);
  EXPECT_EQ(Form1->Label1->Caption(), "Memoria F\xC3\xADsica: 97656 de 262144 Usada 164488");
  EXPECT_EQ(Form1->Label3->Caption(), "Memoria Virtual: 196608 de 393216  Kbytes.");
  EXPECT_EQ(Form1->pb1->Max(), 268435456);
  EXPECT_EQ(Form1->pb1->Position(), 100000000);
  EXPECT_EQ(Form1->pb3->Max(), 402653184);
  EXPECT_EQ(Form1->pb3->Position(), 201326592);
  EXPECT_EQ(SpaceCountText, "26843545");
  EXPECT_EQ(FreeTenths, 10000000);
  EXPECT_EQ(Application->Title(), "97656 de 262144 Kb");
  RunEventLoop(0);
  const xcb_window_t xid = MainXid();
  EXPECT_EQ(TextProperty(xid, "WM_ICON_NAME"), "97656 de 262144 Kb");
  EXPECT_EQ(TextProperty(xid, "_NET_WM_ICON_NAME"), "97656 de 262144 Kb");
  EXPECT_EQ(TextProperty(xid, "WM_NAME"), "QORV Varevir de Tindaval") << "the caption stays";
  // A longer text makes the label wider.
  EXPECT_GT(Form1->Label1->Bounds().width, 100);
}

TEST_F(MainWindow, FiguresPastTwoGibibytesFitTheBars) {
  figures = {25769803776, 12884901888, 25769803776, 25769803776};
  Form1->Timer1Timer(nullptr);
  EXPECT_EQ(Form1->pb1->Max(), 1610612736);
  EXPECT_EQ(Form1->pb1->Position(), 805306368);
  EXPECT_EQ(SpaceCountText, "2147483647");
  EXPECT_EQ(Form1->Label1->Caption(), "Memoria F\xC3\xADsica: 12582912 de 25165824 Usada 12582912");
}

TEST_F(MainWindow, AFailedReadingIsShownAndTheNextTickRecovers) {
  figures = {1048576, 524288, 1048576, 524288};
  Form1->Timer1Timer(nullptr);
  const std::string before = Form1->Label1->Caption();
  failure = "/proc/meminfo has no MemTotal line";
  const auto boxes =
      WithErrorBoxesClosed([] { DispatchEvent([] { Form1->Timer1Timer(nullptr); }); });
  failure.clear();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "512 de 1024 Kb") << "captioned with the application title";
  EXPECT_EQ(boxes[0].text, "/proc/meminfo has no MemTotal line.");
  EXPECT_EQ(Form1->Label1->Caption(), before) << "nothing made up is shown";

  figures = {2097152, 1048576, 2097152, 1048576};
  Form1->Timer1Timer(nullptr);
  EXPECT_EQ(Application->Title(), "1024 de 2048 Kb");
}

TEST_F(MainWindow, TheButtonComesBackOnceMemoryHasNotDroppedSinceTheClick) {
  figures = {100000000, 50000000, 100000000, 50000000};  // FreeTenths 5 000 000
  ClickFreeTenths = 5000000;
  Form1->Button1->SetEnabled(false);
  figures.availPhys = 49990000;  // FreeTenths 4 999 000: not less, left alone
  Form1->Timer1Timer(nullptr);
  EXPECT_FALSE(Form1->Button1->Enabled());
  figures.availPhys = 49990010;  // 4 999 001
  Form1->Timer1Timer(nullptr);
  EXPECT_TRUE(Form1->Button1->Enabled());
  ClickFreeTenths = 0;
}

// The release blocks the thread right after drawing the button, so Repaint
// must reach the screen without any turn of the event loop.
TEST_F(MainWindow, RepaintDrawsAtOnceWithoutTheEventLoop) {
  const TBounds button = Form1->Button1->Bounds();
  const auto before = Pixels(button);
  Form1->Button1->SetEnabled(false);
  Form1->Button1->SetCaption("Liberando 419430 bytes ");
  Form1->Button1->Repaint();
  EXPECT_NE(Pixels(button), before);

  const TBounds bar = Form1->pb3->Bounds();
  Form1->pb3->SetMax(100);
  Form1->pb3->SetPosition(0);
  Form1->pb3->Repaint();
  const auto empty = Pixels(bar);
  Form1->pb3->SetPosition(100);
  Form1->pb3->Repaint();
  EXPECT_NE(Pixels(bar), empty);
  // Full: navy inside a black border, every pixel of it.
  const auto inside = Pixels({bar.left + 1, bar.top + 1, bar.width - 2, bar.height - 2});
  EXPECT_EQ(std::count(inside.begin(), inside.end(), 0x000080u),
            static_cast<long>((bar.width - 2) * (bar.height - 2)));

  Form1->Button1->SetCaption("Liberar memoria");
  Form1->Button1->SetEnabled(true);
}

// The focused button shows a frame of dots, one pixel on, one off, all the way
// round from its top left corner: hundreds of dots, sent in several batches.
TEST_F(MainWindow, TheFocusedButtonHasADottedFrameAllRound) {
  ReadyForKeys();
  RunEventLoop(50);
  const TBounds b = Form1->Button1->Bounds();
  const TBounds frame{b.left + 2, b.top + 2, b.width - 5, b.height - 5};
  const auto pixels = Pixels(frame);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(frame.width * frame.height));
  const auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * frame.width + x)]; };
  const int right = frame.width - 1, bottom = frame.height - 1;
  std::vector<std::pair<int, int>> outline;
  for (int x = 0; x < right; ++x) outline.emplace_back(x, 0);
  for (int y = 0; y < bottom; ++y) outline.emplace_back(right, y);
  for (int x = right; x > 0; --x) outline.emplace_back(x, bottom);
  for (int y = bottom; y > 0; --y) outline.emplace_back(0, y);
  ASSERT_GT(outline.size(), 128u);
  int wrong = 0;
  for (size_t step = 0; step < outline.size(); ++step) {
    const auto [x, y] = outline[step];
    if ((at(x, y) == 0x000000u) != (step % 2 == 0)) ++wrong;
  }
  EXPECT_EQ(wrong, 0) << "of " << outline.size() << " places along the frame";
}

TEST_F(MainWindow, ADisabledButtonIgnoresClicks) {
  Form1->Button1->SetEnabled(false);
  const int64_t before = ClickFreeTenths = 123;
  Form1->Button1->Click();
  EXPECT_EQ(ClickFreeTenths, before);
  Form1->Button1->SetEnabled(true);
  ClickFreeTenths = 0;
}

}  // namespace
