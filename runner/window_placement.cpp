/*
 * Computes the main window's first size in logical pixels, converts it to physical ones and
 * centres it, with MulDiv doing each scaling step.
 */
#include "window_placement.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace orvane::runner {

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const int64_t product = static_cast<int64_t>(number) * numerator;
  const int64_t half = std::llabs(denominator) / 2;
  const bool negative = (product < 0) != (denominator < 0);
  // Adding half before the truncating division rounds to nearest: for 1 * 3 / 2, (3 + 1) / 2 gives
  // 2.
  const int64_t magnitude = (std::llabs(product) + half) / std::llabs(denominator);
  const int64_t result = negative ? -magnitude : magnitude;
  if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min()) return -1;
  return static_cast<int>(result);
}

WindowPlacement PlaceMainWindow(const WorkArea& work_area, int dpi) {
  WindowPlacement placement;
  placement.logical_width = kLogicalWidth;
  placement.logical_height = kLogicalHeight;
  const int available = MulDiv(work_area.height, 96, dpi) - 12;
  if (available < kLogicalHeight) placement.logical_height = std::max(available, kMinimumHeight);

  placement.physical_width = MulDiv(placement.logical_width, dpi, 96);
  placement.physical_height = MulDiv(placement.logical_height, dpi, 96);
  placement.x = std::max(work_area.left, work_area.left + (work_area.width - placement.physical_width) / 2);
  // The max keeps an oversized window's top edge reachable: 620 in a 600-high area gives (600 -
  // 620) / 2 = -10, raised to the area's top.
  placement.y = std::max(work_area.top, work_area.top + (work_area.height - placement.physical_height) / 2);
  return placement;
}

}  // namespace orvane::runner
