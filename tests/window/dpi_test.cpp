// The layout on a desktop that sets a larger text resolution (Xft.dpi: 144):
// positions, sizes and fonts scale at creation, as a 96-dpi design must.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>

#include "ui/Unit1.h"

namespace {

// Sets the root window's resource database before the window's own
// connection reads it, and puts the old one back afterwards.
class DesktopAt144Dpi : public testing::Environment {
 public:
  void SetUp() override {
    // Kept open until the end: an X server that loses its last client
    // resets, and the resources with it.
    c_ = xcb_connect(nullptr, nullptr);
    ASSERT_EQ(xcb_connection_has_error(c_), 0);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    xcb_get_property_reply_t* old = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, root_, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20),
        nullptr);
    hadOld_ = old && old->format == 8;
    if (hadOld_)
      old_.assign(static_cast<const char*>(xcb_get_property_value(old)),
                  static_cast<size_t>(xcb_get_property_value_length(old)));
    std::free(old);
    Put(old_ + "Xft.dpi:\t144\n");
    application_.Initialize();
    application_.CreateForm(Form1);
  }
  void TearDown() override {
    application_.Terminate();
    if (hadOld_)
      Put(old_);
    else
      xcb_delete_property(c_, root_, XCB_ATOM_RESOURCE_MANAGER);
    RoundTrip();
    xcb_disconnect(c_);
  }

 private:
  void Put(const std::string& resources) {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, XCB_ATOM_RESOURCE_MANAGER,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(resources.size()),
                        resources.data());
    RoundTrip();
  }
  // Waits until the server has done what was asked.
  void RoundTrip() { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  TApplication application_;
  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  std::string old_;
  bool hadOld_ = false;
};

const auto* const environment = testing::AddGlobalTestEnvironment(new DesktopAt144Dpi);

TEST(ScaledLayout, EveryFigureGrowsByHalf) {
  EXPECT_EQ(Form1->Dpi(), 144);
  EXPECT_EQ(Form1->ClientBounds(), (TBounds{287, 161, 446, 87}));
  EXPECT_EQ(Form1->pb1->Bounds(), (TBounds{0, 14, 446, 15}));
  EXPECT_EQ(Form1->pb3->Bounds(), (TBounds{0, 45, 446, 15}));
  EXPECT_EQ(Form1->Button1->Bounds(), (TBounds{0, 62, 446, 24}));
  EXPECT_EQ(Form1->Label1->Bounds().top, -6);
  // The labels' font grew with the layout: "Memoria Virtual:" at 14 pixels
  // instead of 9 is about half as wide again as its 53 design pixels.
  EXPECT_GE(Form1->Label3->Bounds().width, 75);
  EXPECT_LE(Form1->Label3->Bounds().width, 85);
}

}  // namespace
