#pragma once
// The main window's layout, in design pixels at 96 dpi.

#include "gui/forms.h"
#include "meter/script.h"

namespace layout {

inline constexpr TFontSpec kFormFont{"Arial Narrow", -11};
inline constexpr TFontSpec kLabelFont{"Arial Narrow", -9};

inline constexpr TFormLayout kForm1{
    {191, 107, 297, 58},  "QORV Varevir de Tindaval", kFormFont,
    /*minimizeBox=*/true, /*maximizeBox=*/false,      /*helpBox=*/true};

// Children in creation order: the labels lie beneath the bars and the button.
inline constexpr TLabelLayout kLabel1{{1, -4, 53, 13}, "Memoria Física:", kLabelFont};
inline constexpr TLabelLayout kLabel3{{0, 16, 53, 13}, "Memoria Virtual:", kLabelFont};
// The bars are named for screen readers after the labels above them.
inline constexpr TProgressBarLayout kPb1{"pb1", {0, 9, 297, 10}, 0, 100, "Memoria Física"};
inline constexpr TProgressBarLayout kPb3{"pb3", {0, 30, 297, 10}, 0, 100, "Memoria Virtual"};
inline constexpr TButtonLayout kButton1{{0, 41, 297, 16}, meter::kIdleCaption};
inline constexpr int kTimer1Interval = 1000;

}  // namespace layout
