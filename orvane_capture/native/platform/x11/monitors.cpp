/*
 * Asks the X server for the monitors of a root window and finds one of them by id. A listing first
 * announces the RandR version, then copies geometry and outputs out of one reply, and last fills
 * in the names from separate atom requests. A lookup expects an id masked the same way as the
 * listing masks it.
 */
#include "monitors.h"

#include "xcb_handles.h"

namespace orvane {

// X11 keeps the top three bits of an atom zero, so the mask loses nothing and two names cannot
// share an id.
uint32_t X11MonitorId(xcb_atom_t nameAtom) { return nameAtom & 0x7FFFFFFFu; }

bool X11HasMonitors(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
  if (extension == nullptr || extension->present == 0) return false;
  XcbReply<xcb_randr_query_version_reply_t> version(
      xcb_randr_query_version_reply(connection, xcb_randr_query_version(connection, 1, 5), nullptr));
  return version && (version->major_version > 1 || (version->major_version == 1 && version->minor_version >= 5));
}

std::optional<std::vector<X11Monitor>> ListX11Monitors(xcb_connection_t* connection, xcb_window_t root) {
  // The server answers RandR requests by the version the client announced.
  if (!X11HasMonitors(connection)) return std::nullopt;
  // The argument 1 asks for active monitors only.
  XcbReply<xcb_randr_get_monitors_reply_t> reply(
      xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, root, 1), nullptr));
  if (!reply) return std::nullopt;

  std::vector<X11Monitor> monitors;
  // All name requests go out before the first reply is awaited, so the names cost about one round
  // trip instead of one per monitor.
  std::vector<xcb_get_atom_name_cookie_t> names;
  for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0; xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t& info = *it.data;
    X11Monitor monitor;
    monitor.id = X11MonitorId(info.name);
    monitor.nameAtom = info.name;
    monitor.primary = info.primary != 0;
    monitor.x = info.x;
    monitor.y = info.y;
    monitor.width = info.width;
    monitor.height = info.height;
    monitor.widthMillimetres = static_cast<int>(info.width_in_millimeters);
    monitor.heightMillimetres = static_cast<int>(info.height_in_millimeters);
    // The outputs lie inside the reply, so they are copied before it is freed.
    const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(it.data);
    monitor.outputs.assign(outputs, outputs + xcb_randr_monitor_info_outputs_length(it.data));
    monitors.push_back(std::move(monitor));
    names.push_back(xcb_get_atom_name(connection, info.name));
  }
  for (size_t index = 0; index < monitors.size(); ++index) {
    XcbReply<xcb_get_atom_name_reply_t> name(xcb_get_atom_name_reply(connection, names[index], nullptr));
    if (!name) return std::nullopt;
    monitors[index].name.assign(xcb_get_atom_name_name(name.get()),
                                static_cast<size_t>(xcb_get_atom_name_name_length(name.get())));
  }
  return monitors;
}

// The result points into `monitors` and is valid only while that vector lives unchanged.
const X11Monitor* FindX11Monitor(const std::vector<X11Monitor>& monitors, uint32_t id) {
  for (const X11Monitor& monitor : monitors) {
    if (monitor.id == id) return &monitor;
  }
  return nullptr;
}

}  // namespace orvane
