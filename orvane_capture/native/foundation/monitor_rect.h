#pragma once

namespace orvane {

// A monitor's place on the root window, in pixels.
struct MonitorRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

}  // namespace orvane
