#include "meter/app_text.h"

#include <gtest/gtest.h>

#include "meter/dpi.h"

namespace {

TEST(DefaultTitle, FileNameCutAtTheFirstDotWithOnlyTheFirstLetterKept) {
  EXPECT_EQ(meter::DefaultApplicationTitle("C:\\Archivos\\VAREVIR.EXE"), "Varevir");
  EXPECT_EQ(meter::DefaultApplicationTitle("/usr/bin/varevir"), "varevir");
  EXPECT_EQ(meter::DefaultApplicationTitle("/opt/x.y/MyTool.Backup.exe"), "Mytool");
  EXPECT_EQ(meter::DefaultApplicationTitle("VAREVIR"), "Varevir");
}

TEST(ErrorBoxText, AppendsAFullStopUnlessTheMessageEndsInOneOrBelowIt) {
  EXPECT_EQ(meter::ExceptionBoxText("Cannot create free.vbs: Permission denied"),
            "Cannot create free.vbs: Permission denied.");
  EXPECT_EQ(meter::ExceptionBoxText("Done."), "Done.");
  EXPECT_EQ(meter::ExceptionBoxText("Really?"), "Really?.");
  // "-", "," and a blank sort before ".": nothing is added.
  EXPECT_EQ(meter::ExceptionBoxText("range 1-"), "range 1-");
  EXPECT_EQ(meter::ExceptionBoxText("trailing "), "trailing ");
  EXPECT_EQ(meter::ExceptionBoxText(""), "");
  // A byte above 0x7F sorts after ".", as the accented letters of code page 1252 do.
  EXPECT_EQ(meter::ExceptionBoxText("F\xC3\xADsica"), "F\xC3\xADsica.");
}

TEST(Dpi, ReadsXftDpiAndFallsBackToTheDesignResolution) {
  EXPECT_EQ(meter::XftDpiFromResources("Xft.antialias:\t1\nXft.dpi:\t144\n"), 144);
  EXPECT_EQ(meter::XftDpiFromResources("Xft.dpi: 120.4\n"), 120);
  EXPECT_EQ(meter::XftDpiFromResources(""), 96);
  EXPECT_EQ(meter::XftDpiFromResources("Xft.dpi:\tlots\n"), 96);
  EXPECT_EQ(meter::XftDpiFromResources("Xft.dpi:\t0\n"), 96);
  EXPECT_EQ(meter::XftDpiFromResources("MyXft.dpi:\t200\n"), 96);
}

TEST(Dpi, ScalesDesignPixelsRoundingToNearest) {
  EXPECT_EQ(meter::ScaleToDpi(297, 96), 297);
  EXPECT_EQ(meter::ScaleToDpi(297, 144), 446);  // 445.5 rounds up
  EXPECT_EQ(meter::ScaleToDpi(-4, 144), -6);
  EXPECT_EQ(meter::ScaleToDpi(11, 120), 14);  // 13.75
}

}  // namespace
