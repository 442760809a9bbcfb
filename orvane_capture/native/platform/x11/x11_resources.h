#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The X resources the desktop set for every client: the RESOURCE_MANAGER property of the root
// window (what `xrdb -query` shows); "" when there is none.
std::string ReadRootResources(xcb_connection_t* connection, xcb_window_t root);

// The value of "Xft.dpi" in resource text, when it is a positive number.
std::optional<double> XftDpiFromResources(std::string_view resources);

}  // namespace orvane
