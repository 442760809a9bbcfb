#include "displays.h"

#include <algorithm>
#include <cmath>

#include <orvane_capture/native/platform/x11/xcb_handles.h>
#include <orvane_capture/native/platform/x11/output_edid.h>
#include <orvane_capture/native/platform/x11/x11_resources.h>

namespace orvane {

double ScaleFactorFromResources(const std::string& resources) {
  const std::optional<double> dpi = XftDpiFromResources(resources);
  return dpi ? *dpi / 96.0 : 1.0;
}

std::vector<DisplayInfo> DescribeDisplays(const std::vector<X11Monitor>& monitors, double scaleFactor,
                                          const std::function<std::string(const X11Monitor&)>& describe) {
  std::vector<DisplayInfo> displays;
  // Without a primary monitor (none set with RandR) the first one is the main screen.
  const bool anyPrimary = std::any_of(monitors.begin(), monitors.end(), [](const X11Monitor& m) { return m.primary; });
  bool mainSeen = false;
  for (const X11Monitor& monitor : monitors) {
    DisplayInfo display;
    display.id = static_cast<int32_t>(monitor.id);
    display.monitor = monitor.nameAtom;
    display.scaleFactor = scaleFactor;
    display.width = static_cast<int32_t>(std::lround(monitor.width / scaleFactor));
    display.height = static_cast<int32_t>(std::lround(monitor.height / scaleFactor));
    // RandR can flag a monitor of its own beside the primary output's: the first one is the main screen.
    display.isMain = (monitor.primary || !anyPrimary) && !mainSeen;
    mainSeen = mainSeen || display.isMain;
    display.name = describe(monitor);
    if (display.isMain) display.name = "Écran principal : " + display.name;
    displays.push_back(std::move(display));
  }
  std::stable_sort(displays.begin(), displays.end(),
                   [](const DisplayInfo& a, const DisplayInfo& b) { return a.isMain && !b.isMain; });
  return displays;
}

std::vector<DisplayInfo> ListDisplays() {
  int screenNumber = 0;
  XcbConnectionPtr connection = XcbConnect(nullptr, &screenNumber);
  if (!connection) return {};
  xcb_connection_t* c = connection.get();
  const xcb_screen_t* screen = XcbScreen(c, screenNumber);
  if (screen == nullptr) return {};
  const std::optional<std::vector<X11Monitor>> monitors = ListX11Monitors(c, screen->root);
  if (!monitors) return {};
  const double scaleFactor = ScaleFactorFromResources(ReadRootResources(c, screen->root));
  return DescribeDisplays(*monitors, scaleFactor, [c](const X11Monitor& monitor) {
    // The monitor's own name (from its EDID), else the name of its output or of the monitor set by hand.
    const std::string edidName = monitor.outputs.empty() ? std::string() : OutputMonitorName(c, monitor.outputs.front());
    return edidName.empty() ? monitor.name : edidName;
  });
}

}  // namespace orvane
