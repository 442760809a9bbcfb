/*
 * Reads the desktop's X resource text from the root window and picks the font DPI out of it.
 * Fetching and parsing are separate, so the parser works on any text.
 */
#include "x11_resources.h"

#include <charconv>
#include <cmath>

#include "xcb_handles.h"

namespace orvane {
namespace {

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // The carriage return is cut at the end only, for lines that end in CR LF.
  const size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::string ReadRootResources(xcb_connection_t* connection, xcb_window_t root) {
  // The length is counted in 32-bit units; 4 MB is far beyond any resource database.
  XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
      connection,
      xcb_get_property(connection, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1u << 20),
      nullptr));
  // A missing property has type 0, and one of another type comes back without its value.
  if (!property || property->type != XCB_ATOM_STRING || property->format != 8) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(property.get())),
                     static_cast<size_t>(xcb_get_property_value_length(property.get())));
}

// The first line with this key decides, even when its value is unusable. "Xft.dpi:\t144" gives
// 144, while "! Xft.dpi: 96" is passed over because its key is "! Xft.dpi".
std::optional<double> XftDpiFromResources(std::string_view resources) {
  while (!resources.empty()) {
    const size_t end = resources.find('\n');
    const std::string_view line = Trim(resources.substr(0, end));
    resources = end == std::string_view::npos ? std::string_view() : resources.substr(end + 1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || Trim(line.substr(0, colon)) != "Xft.dpi") continue;
    const std::string_view value = Trim(line.substr(colon + 1));
    double dpi = 0;
    const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
    // The whole value must be a number, so "96dpi" is refused; from_chars also accepts "inf" and
    // "nan", hence the finite check.
    if (error != std::errc() || rest != value.data() + value.size() || !std::isfinite(dpi) || dpi <= 0) {
      return std::nullopt;
    }
    return dpi;
  }
  return std::nullopt;
}

}  // namespace orvane
