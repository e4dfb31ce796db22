// The layout on a desktop that sets a larger text resolution (Xft.dpi: 144):
// positions, sizes and fonts scale at creation, as a 96-dpi design must.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/root_resources.h"
#include "ui/Unit1.h"

namespace {

// No tick runs here; a small machine's figures all the same.
meter::MemoryFigures SmallMachine() { return {4194304, 2097152, 4194304, 2097152}; }

// Sets the root window's resource database before the window's own
// connection reads it, and puts the old one back afterwards.
class DesktopAt144Dpi : public testing::Environment {
 public:
  void SetUp() override {
    resources_ = std::make_unique<test_support::RootResources>("Xft.dpi:\t144\n");
    ASSERT_EQ(resources_->Error(), 0);
    application_.Initialize();
    application_.CreateForm(Form1, SmallMachine);
  }
  void TearDown() override {
    application_.Terminate();
    resources_.reset();
  }

 private:
  TApplication application_;
  std::unique_ptr<test_support::RootResources> resources_;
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
