#include "orvane_capture/native/platform/x11/xcb_handles.h"

namespace orvane {

XcbConnectionPtr XcbConnect(const char* display, int* screenNumber) {
  int screen = 0;
  XcbConnectionPtr connection(xcb_connect(display, &screen));
  if (xcb_connection_has_error(connection.get()) != 0) return nullptr;
  if (screenNumber != nullptr) *screenNumber = screen;
  return connection;
}

xcb_screen_t* XcbScreen(xcb_connection_t* connection, int screenNumber) {
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int index = 0; screens.rem > 0; ++index, xcb_screen_next(&screens)) {
    if (index == screenNumber) return screens.data;
  }
  return nullptr;
}

}  // namespace orvane
