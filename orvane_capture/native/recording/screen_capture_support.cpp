#include "screen_capture_support.h"

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include <orvane_capture/native/platform/x11/monitors.h>
#include <orvane_capture/native/platform/x11/xcb_handles.h>

namespace orvane {

namespace {

bool AskedOfTheServer() {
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

}  // namespace

bool ScreenCaptureSupported() {
  // A display server's extensions do not come and go: its yes is kept, so that a take's start,
  // asked first when the screen opens, does not connect to the server again to hear it.
  static std::mutex lock;
  static std::optional<std::string> supported_on;
  const char* display = std::getenv("DISPLAY");
  const std::string name = display != nullptr ? display : "";
  {
    std::lock_guard guard(lock);
    if (supported_on == name) return true;
  }
  if (!AskedOfTheServer()) return false;
  std::lock_guard guard(lock);
  supported_on = name;
  return true;
}

}  // namespace orvane
