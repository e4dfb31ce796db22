#pragma once
#include <cstdint>
#include <string>

#include "meter/figures.h"

namespace meter {

// What a progress bar with a 32-bit range is given: 0 <= position <= max.
struct BarSetting {
  int32_t max = 0;
  int32_t position = 0;
  bool operator==(const BarSetting&) const = default;
};

// Everything one tick shows, worked out from the four figures alone.
struct Readout {
  BarSetting physBar;
  std::string physCaption;  // Label1
  std::string title;        // the application title
  std::string spaceCountText;
  int64_t freeTenths = 0;
  BarSetting pageBar;
  std::string pageCaption;  // Label3
};

// Fits a 64-bit (maximum, position) pair into a bar's 32-bit range: both are
// halved until the maximum fits, and the position is clamped to [0, maximum].
// A maximum of zero or less gives an empty bar.
BarSetting FitBar(int64_t max, int64_t position);

Readout ComputeReadout(const MemoryFigures& figures);

// A tick enables the release button again once the available memory has not
// dropped by 1000 tenths or more since the click; it never disables it.
inline bool ShouldEnableButton(int64_t clickFreeTenths, int64_t freeTenths) {
  return clickFreeTenths < freeTenths + 1000;
}

}  // namespace meter
