/*
 * Turns raw X pointer data into what a take stores: rounded times and coordinates, a position
 * inside one monitor, and the button events that count as clicks.
 */
#include "input_rules.h"

#include <algorithm>
#include <cmath>

namespace orvane {

double RoundToMillisecond(double seconds) { return std::round(seconds * 1000.0) / 1000.0; }

double RoundToTenth(double pixels) { return std::round(pixels * 10.0) / 10.0; }

std::optional<MonitorPoint> PositionInMonitor(int x, int y, const MonitorRect& monitor, int32_t widthLimit,
                                              int32_t heightLimit) {
  // Widened to 64 bits so that the subtraction cannot overflow; on a monitor starting at 1920, x =
  // 1925 gives 5.
  const int64_t dx = int64_t{x} - monitor.x;
  const int64_t dy = int64_t{y} - monitor.y;
  if (dx < 0 || dy < 0 || dx >= monitor.width || dy >= monitor.height) return std::nullopt;
  // A negative limit becomes 0, because std::clamp requires that its lower bound is not above its
  // upper one.
  const double clampedX = std::clamp(static_cast<double>(dx), 0.0, static_cast<double>(std::max(widthLimit, 0)));
  const double clampedY = std::clamp(static_cast<double>(dy), 0.0, static_cast<double>(std::max(heightLimit, 0)));
  return MonitorPoint{RoundToTenth(clampedX), RoundToTenth(clampedY)};
}

std::optional<ButtonEntry> ClickEntryFor(uint32_t button, bool pressed) {
  switch (button) {
    case 1:
      return ButtonEntry{"left", pressed ? "down" : "up"};
    case 3:
      if (pressed) return ButtonEntry{"right", "down"};
      return std::nullopt;
    case 4:
    case 5:
    case 6:
    case 7:
      return std::nullopt;
    default:
      if (pressed && button != 0) return ButtonEntry{"other", "down"};
      return std::nullopt;
  }
}

}  // namespace orvane
