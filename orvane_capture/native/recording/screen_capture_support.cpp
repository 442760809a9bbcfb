#include "screen_capture_support.h"

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <orvane_capture/native/platform/x11/monitors.h>
#include <orvane_capture/native/platform/x11/xcb_handles.h>

namespace orvane {

bool ScreenCaptureSupported() {
  int screen = 0;
  XcbConnectionPtr connection = XcbConnect(nullptr, &screen);
  if (!connection || xcb_connection_has_error(connection.get()) != 0) return false;
  // Frames are grabbed into shared memory when the screen reports damage; monitors come from RandR 1.5.
  for (xcb_extension_t* extension : {&xcb_shm_id, &xcb_damage_id}) {
    const xcb_query_extension_reply_t* present = xcb_get_extension_data(connection.get(), extension);
    if (present == nullptr || !present->present) return false;
  }
  return X11HasMonitors(connection.get());
}

}  // namespace orvane
