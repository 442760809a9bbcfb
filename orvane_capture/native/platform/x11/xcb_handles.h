#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace orvane {

struct XcbDisconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnectionPtr = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// Replies, events and errors from xcb are malloc'ed and released with free.
struct XcbFree {
  void operator()(void* memory) const { std::free(memory); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// A connection to `display` (nullptr: $DISPLAY) and the number of its default screen; none when the
// server cannot be reached.
XcbConnectionPtr XcbConnect(const char* display, int* screenNumber);

// The screen of that number, or nullptr.
xcb_screen_t* XcbScreen(xcb_connection_t* connection, int screenNumber);

}  // namespace orvane
