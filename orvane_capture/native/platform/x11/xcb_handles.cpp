#include "xcb_handles.h"

#include <mutex>

namespace orvane {

XcbConnectionPtr XcbConnect(const char* display, int* screenNumber) {
  // xcb_connect reads the authority file through libXau, which keeps the file's name in a static
  // buffer: two threads must not connect at once.
  static std::mutex connecting;
  int screen = 0;
  std::unique_lock lock(connecting);
  XcbConnectionPtr connection(xcb_connect(display, &screen));
  lock.unlock();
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
