#pragma once

#include <pulse/def.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvane {

// One port of a capture source as the sound server describes it.
struct PortFacts {
  std::string name;
  pa_device_port_type_t type = PA_DEVICE_PORT_TYPE_UNKNOWN;
  pa_port_available_t available = PA_PORT_AVAILABLE_UNKNOWN;
};

// Everything the description reads of one capture source: its text properties (with its card's
// properties added for keys the source lacks), its ports and the active one, its format.
struct EndpointFacts {
  std::map<std::string, std::string> properties;
  std::vector<PortFacts> ports;
  std::string activePort;
  uint32_t sampleRate = 0;
  uint32_t channels = 0;
};

}  // namespace orvane
