#pragma once

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane {

// The monitor name an EDID block gives (its display descriptor 0xFC); "" when it has none.
std::string EdidMonitorName(const uint8_t* edid, size_t size);

// The monitor name from the EDID property of a RandR output; "" when the output has none.
std::string OutputMonitorName(xcb_connection_t* connection, xcb_randr_output_t output);

}  // namespace orvane
