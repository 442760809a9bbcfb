/*
 * Draws the X pointer over a captured frame from the image that XFixes reports. BlendCursorReply
 * takes the answer to a request sent earlier, turns the pointer's root-window position into frame
 * coordinates and lets BlendCursorImage do the clipped blending.
 */
#include "cursor_overlay.h"

#include <algorithm>

#include "xcb_handles.h"

namespace orvane {

bool XFixesCursorAvailable(xcb_connection_t* connection) {
  // This record belongs to the connection's cache and must not be freed, unlike the reply below.
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xfixes_id);
  if (extension == nullptr || extension->present == 0) return false;
  XcbReply<xcb_xfixes_query_version_reply_t> version(
      xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
  return version && version->major_version >= 1;
}

void BlendCursorImage(AVFrame& frame, const uint32_t* argb, int width, int height, int left, int top) {
  // Image columns that fall inside the frame: with left -5 drawing starts at column 5; with left
  // 1910 on a frame 1920 wide it ends before column 10. An image wholly outside gives an empty
  // range.
  const int firstColumn = std::max(0, -left);
  const int lastColumn = std::min(width, frame.width - left);
  const int firstRow = std::max(0, -top);
  const int lastRow = std::min(height, frame.height - top);
  for (int row = firstRow; row < lastRow; ++row) {
    const uint32_t* source = argb + static_cast<ptrdiff_t>(row) * width;
    uint8_t* target = frame.data[0] + static_cast<ptrdiff_t>(top + row) * frame.linesize[0];
    for (int column = firstColumn; column < lastColumn; ++column) {
      const uint32_t pixel = source[column];
      const uint32_t alpha = pixel >> 24;
      if (alpha == 0) continue;
      uint8_t* out = target + static_cast<ptrdiff_t>(left + column) * 4;
      const uint32_t keep = 255 - alpha;
      // Bytes in memory are B, G, R: the image is already multiplied by its alpha.
      for (int channel = 0; channel < 3; ++channel) {
        const uint32_t value = (pixel >> (8 * channel)) & 0xFF;
        // Adding 127 rounds the division to nearest. With alpha 128, value 128 and 200 underneath:
        // (200 * 127 + 127) / 255 = 100, giving 228. The cap stops a colour larger than its alpha
        // from wrapping round.
        out[channel] = static_cast<uint8_t>(std::min<uint32_t>(255, value + (out[channel] * keep + 127) / 255));
      }
    }
  }
}

std::optional<CursorArea> BlendCursorReply(xcb_connection_t* connection, xcb_xfixes_get_cursor_image_cookie_t request,
                                           AVFrame& frame, int originX, int originY) {
  XcbReply<xcb_xfixes_get_cursor_image_reply_t> cursor(
      xcb_xfixes_get_cursor_image_reply(connection, request, nullptr));
  // A reply with fewer pixels than its size claims would be read past its end.
  if (!cursor || xcb_xfixes_get_cursor_image_cursor_image_length(cursor.get()) < cursor->width * cursor->height) {
    return std::nullopt;
  }
  // The reported position is that of the hot spot, so the hot spot's offset is taken off to get
  // the image's corner.
  const CursorArea area{cursor->x - cursor->xhot - originX, cursor->y - cursor->yhot - originY, cursor->width,
                        cursor->height};
  BlendCursorImage(frame, xcb_xfixes_get_cursor_image_cursor_image(cursor.get()), area.width, area.height, area.left,
                   area.top);
  return area;
}

}  // namespace orvane
