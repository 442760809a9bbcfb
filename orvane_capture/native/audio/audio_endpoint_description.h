#pragma once

#include <cstdint>
#include <string>

#include <orvane_capture/native/platform/pulse/endpoint_facts.h>

namespace orvane {

struct EndpointDescription {
  std::string transport = "unknown";
  std::string connector;
  std::string connectionLabel;
  std::string formatLabel;
  bool presenceDetectable = false;
  bool connected = true;
};

// What the active port tells of the jack behind a source.
struct JackInfo {
  bool available = false;  // the port describes a jack of the machine
  std::string connector;
  std::string label;
  std::string location;
  bool integratedPort = false;
  bool hdmiLocation = false;
  bool presenceDetectable = false;
  bool connected = true;
};

// What the sysfs walk finds above a USB sound device.
struct UsbPortInfo {
  bool found = false;      // a USB hub above the device was reached
  bool portKnown = false;  // the hub describes the port the device sits on
  bool typeC = false;      // that port is a USB Type-C connector
  bool behindHub = false;  // that hub is not a root hub
};

// b when a is empty, a when b is empty, else "a, b".
std::string JoinLabels(const std::string& a, const std::string& b);
// "48 kHz · stéréo", "16 kHz · mono (qualité mains-libres)"; "" without a rate or channels.
std::string FormatLabel(uint32_t sample_rate, uint32_t channels, bool is_bluetooth);
// "entrée ligne", "casque" or "", from the form factor and the active port.
std::string FormFactorLabel(const EndpointFacts& facts);
JackInfo ReadJackInfo(const EndpointFacts& facts);
// Walks up from `device_path` (a "/devices/..." path as the server gives it) under `sysfs_root`.
UsbPortInfo ProbeUsbPort(const std::string& sysfs_root, const std::string& device_path);
EndpointDescription DescribeEndpoint(const EndpointFacts& facts, const std::string& sysfs_root);

}  // namespace orvane
