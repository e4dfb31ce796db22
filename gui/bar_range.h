#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

namespace gui {

// The range of a progress bar, the same on every front end: the bottom is the
// layout's, the top may move, and a position is always held inside.
class BarRange {
 public:
  BarRange(std::string name, int32_t min, int32_t max)
      : name_(std::move(name)), min_(min), max_(max) {}

  // Throws std::out_of_range, naming the bar, when `max` is below the bottom.
  void SetMax(int32_t max);
  int32_t Clamp(int32_t position) const { return std::clamp(position, min_, max_); }
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }

 private:
  std::string name_;
  int32_t min_, max_;
};

}  // namespace gui
