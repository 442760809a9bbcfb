/*
 * Finds a monitor's own name in the EDID data that a RandR output carries as a property. The X
 * part fetches the raw bytes and the parser checks and reads them, with an empty string for every
 * failure.
 */
#include "output_edid.h"

#include <cstring>

#include "xcb_handles.h"

namespace orvane {

std::string EdidMonitorName(const uint8_t* edid, size_t size) {
  static constexpr uint8_t kHeader[8] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  if (edid == nullptr || size < 128 || std::memcmp(edid, kHeader, sizeof kHeader) != 0) return {};
  // Four 18-byte descriptors from offset 54; a display descriptor starts with two zero bytes.
  for (size_t offset = 54; offset + 18 <= 126; offset += 18) {
    // The offsets are 54, 72, 90 and 108; the last descriptor ends at 126, inside the 128 bytes
    // checked above.
    const uint8_t* descriptor = edid + offset;
    if (descriptor[0] != 0 || descriptor[1] != 0 || descriptor[3] != 0xFC) continue;
    std::string name;
    // The text has at most 13 bytes, 5 to 17, ended by a line feed when shorter.
    for (size_t index = 5; index < 18 && descriptor[index] != 0x0A; ++index) {
      const uint8_t c = descriptor[index];
      if (c >= 0x20 && c < 0x7F) name += static_cast<char>(c);
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
  }
  return {};
}

std::string OutputMonitorName(xcb_connection_t* connection, xcb_randr_output_t output) {
  // The argument 1 means "only if it exists": no atom is created when the server has never seen
  // the name.
  XcbReply<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, 4, "EDID"), nullptr));
  if (!atom || atom->atom == XCB_ATOM_NONE) return {};
  XcbReply<xcb_randr_get_output_property_reply_t> property(xcb_randr_get_output_property_reply(
      connection, xcb_randr_get_output_property(connection, output, atom->atom, XCB_ATOM_ANY, 0, 256, 0, 0),
      nullptr));
  // An output without the property answers with format 0.
  if (!property || property->format != 8) return {};
  return EdidMonitorName(xcb_randr_get_output_property_data(property.get()),
                         static_cast<size_t>(xcb_randr_get_output_property_data_length(property.get())));
}

}  // namespace orvane
