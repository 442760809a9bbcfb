#pragma once

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdint>
#include <optional>

#include <orvane_capture/native/foundation/media_types.h>

namespace orvane {

// X grabs leave the pointer out; its picture comes from XFixes and is drawn over the frame.

// Whether the server has XFixes with cursor images (announces the version for the client).
bool XFixesCursorAvailable(xcb_connection_t* connection);

// Draws a premultiplied ARGB image of width x height with its top-left corner at (left, top) of a
// BGR0/BGRA frame, clipped to the frame.
void BlendCursorImage(AVFrame& frame, const uint32_t* argb, int width, int height, int left, int top);

// Where a pointer's picture was drawn on a frame: its whole image, which may reach past the frame.
struct CursorArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Draws the pointer of the answered request, whose position is on the root window, over a frame
// whose top-left corner is (originX, originY) of the root window; none when there was no picture.
std::optional<CursorArea> BlendCursorReply(xcb_connection_t* connection, xcb_xfixes_get_cursor_image_cookie_t request,
                                           AVFrame& frame, int originX, int originY);

}  // namespace orvane
