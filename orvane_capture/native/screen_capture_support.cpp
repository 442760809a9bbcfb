/*
 * Tells whether an X server can be reached, by opening a connection to the default display and
 * closing it on return.
 */
#include "orvane_capture/native/screen_capture_support.h"

#include <xcb/xcb.h>

#include <memory>

namespace orvane {

bool ScreenCaptureSupported() {
  // xcb_connect returns a connection object even on failure, and that object too must be
  // disconnected.
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                          &xcb_disconnect);
  return xcb_connection_has_error(connection.get()) == 0;
}

}  // namespace orvane
