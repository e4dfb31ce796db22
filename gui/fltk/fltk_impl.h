#pragma once
// What the FLTK front end keeps behind the shared class-library header.

#include <FL/Enumerations.H>
#include <FL/Fl_Double_Window.H>

#include <string>

#include "gui/forms.h"

namespace fltk {

// A font of the layout, ready for fl_font(): the face registered with FLTK
// and the pixel size after scaling.
struct Font {
  Fl_Font face = FL_HELVETICA;
  int size = 11;
};

// Registers a font name with FLTK once (fontconfig resolves the name, so
// "Arial Narrow" finds its metric twin Liberation Sans Narrow).
Fl_Font FaceFor(const char* name);

// Reads the screen's text resolution from the X resources (Xft.dpi).
int ScreenDpi();

}  // namespace fltk

class TForm::Impl {
 public:
  Impl(const TFormLayout& layout, int dpi);
  TBounds Scale(const TBounds& design) const;
  fltk::Font ScaleFont(const TFontSpec& layoutFont) const;
  Fl_Double_Window& Window() { return *window_; }

  std::string caption;
  std::string iconName;
  int dpi;
  TFormLayout layout;
  fltk::Font font;

 private:
  Fl_Double_Window* window_;  // owned by FLTK's window list until deleted in ~TForm
  friend class TForm;
};
