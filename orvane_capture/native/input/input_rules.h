#pragma once

#include <cstdint>
#include <optional>

#include <orvane_capture/native/foundation/monitor_rect.h>

namespace orvane {

// t x 1000 rounded half away from zero, / 1000.
double RoundToMillisecond(double seconds);

// v x 10 rounded half away from zero, / 10.
double RoundToTenth(double pixels);

struct MonitorPoint {
  double x = 0;
  double y = 0;
};

// A root-window position taken relative to the monitor's top-left corner: none unless
// left <= x < right and top <= y < bottom; each coordinate clamped to 0..limit (ends included)
// and rounded to a tenth of a pixel.
std::optional<MonitorPoint> PositionInMonitor(int x, int y, const MonitorRect& monitor, int32_t widthLimit,
                                              int32_t heightLimit);

struct ButtonEntry {
  const char* button;  // "left", "right" or "other"
  const char* kind;    // "down" or "up"
};

// What a (logical) X button does in a take's clicks: 1 left, 3 right, 2 and 8 and above other;
// releases count only for the left button; the wheel (4 to 7) never counts.
std::optional<ButtonEntry> ClickEntryFor(uint32_t button, bool pressed);

}  // namespace orvane
