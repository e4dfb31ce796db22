#pragma once
#include "gui/forms.h"

namespace gui {

// The layout's figures are for this many pixels per inch.
inline constexpr int kDesignDpi = 96;

// A design value scaled to the screen, rounded to nearest (as MulDiv does).
int ScaleToDpi(int designValue, int dpi);

// A layout's rectangle on the screen: every controls' bounds are scaled so,
// once, when it is created.
TBounds ScaleToDpi(const TBounds& design, int dpi);

}  // namespace gui
