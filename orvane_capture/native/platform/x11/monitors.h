#pragma once

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One RandR 1.5 monitor: a rectangle of the root window the desktop treats as one screen.
struct X11Monitor {
  // The monitor's handle with its top bit cleared. On X11 the handle is the monitor's name atom: the
  // server keeps one atom per name for its whole life, so the id stays the same while the monitor
  // exists (a monitor removed and added again under the same name gets the same id).
  uint32_t id = 0;
  xcb_atom_t nameAtom = XCB_ATOM_NONE;
  std::string name;  // e.g. "HDMI-1", or the name given to `xrandr --setmonitor`
  bool primary = false;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int widthMillimetres = 0;
  int heightMillimetres = 0;
  std::vector<xcb_randr_output_t> outputs;
};

uint32_t X11MonitorId(xcb_atom_t nameAtom);

// Whether the server speaks RandR 1.5, which lists monitors (announces that version for the client).
bool X11HasMonitors(xcb_connection_t* connection);

// The active monitors, in the server's order; none when the server cannot be asked (no RandR 1.5,
// connection lost).
std::optional<std::vector<X11Monitor>> ListX11Monitors(xcb_connection_t* connection, xcb_window_t root);

const X11Monitor* FindX11Monitor(const std::vector<X11Monitor>& monitors, uint32_t id);

}  // namespace orvane
