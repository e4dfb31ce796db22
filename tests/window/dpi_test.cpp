// The layout on a desktop that sets a larger text resolution (Xft.dpi: 144):
// positions, sizes and fonts scale at creation, as a 96-dpi design must.
#include <gtest/gtest.h>

#include "ui/Unit1.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#undef Button1

namespace {

// Sets the root window's resource database before the window's own
// connection reads it, and puts the old one back afterwards.
class DesktopAt144Dpi : public testing::Environment {
 public:
  void SetUp() override {
    // Kept open until the end: an X server that loses its last client
    // resets, and the resources with it.
    d_ = XOpenDisplay(nullptr);
    Display* d = d_;
    ASSERT_NE(d, nullptr);
    const char* old = XResourceManagerString(d);
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    const std::string resources = old_ + "Xft.dpi:\t144\n";
    XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources.c_str()),
                    static_cast<int>(resources.size()));
    XSync(d, False);
    application_.Initialize();
    application_.CreateForm(Form1);
  }
  void TearDown() override {
    application_.Terminate();
    Display* d = d_;
    if (hadOld_)
      XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(old_.c_str()),
                      static_cast<int>(old_.size()));
    else
      XDeleteProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER);
    XCloseDisplay(d);
  }

 private:
  TApplication application_;
  Display* d_ = nullptr;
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
