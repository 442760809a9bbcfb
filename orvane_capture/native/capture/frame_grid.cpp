/*
 * Works out which frame to grab next from the clock, passing over frames that are already too
 * late.
 */
#include "frame_grid.h"

#include <algorithm>
#include <cmath>

namespace orvane {

FrameGrid::FrameGrid(double first, double period, double lead, double late)
    : first_(first), period_(period), lead_(lead), late_(late) {}

int64_t FrameGrid::NextFrame(double now, int64_t after) const {
  // With first 0, period 0.5, late 0.1 and now 1.3, 2.4 rounds up to frame 3.
  const auto reachable = static_cast<int64_t>(std::ceil((now - late_ - first_) / period_));
  return std::max(reachable, after + 1);
}

}  // namespace orvane
