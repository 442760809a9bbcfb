#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <orvane_capture/native/platform/x11/monitors.h>

namespace orvane {

// One screen as the recorder lists it.
struct DisplayInfo {
  int32_t id = 0;       // the monitor's name atom with its top bit cleared; valid while it exists
  int32_t width = 0;    // logical pixels: physical / scaleFactor, rounded half away from zero
  int32_t height = 0;
  double scaleFactor = 1;
  bool isMain = false;
  std::string name;     // "Écran principal : " in front for the main screen
  uint32_t monitor = 0;  // the monitor's name atom, for the capture; not sent on the channel
};

// The screens of the display in $DISPLAY, the main one first, the others in the server's order;
// empty when the server lists no monitor.
std::vector<DisplayInfo> ListDisplays();

// Builds the list from the server's monitors; `describe` gives a monitor's readable name.
std::vector<DisplayInfo> DescribeDisplays(const std::vector<X11Monitor>& monitors, double scaleFactor,
                                          const std::function<std::string(const X11Monitor&)>& describe);

// Xft.dpi / 96, or 1 when the desktop sets no DPI.
double ScaleFactorFromResources(const std::string& resources);

}  // namespace orvane
