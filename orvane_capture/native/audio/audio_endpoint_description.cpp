/*
 * Turns the properties and ports the sound server gives for a source into the words shown for it:
 * transport, connector, connection label and format. DescribeEndpoint works in layers, and their
 * order matters. The bus properties give a first transport and label, the jack facts read from the
 * active port may replace them, and a USB device is then looked up in sysfs for the port it is
 * plugged into. Helpers answer missing facts with an empty string, a null pointer or default
 * values, so a layer that learns nothing leaves the earlier answer standing. Nothing is kept
 * between calls.
 */
#include "audio_endpoint_description.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// A missing key reads as "", so callers compare directly and treat an absent property like an
// empty one.
std::string Property(const EndpointFacts& facts, const std::string& key) {
  const auto found = facts.properties.find(key);
  return found == facts.properties.end() ? std::string() : found->second;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The pointer leads into `facts.ports`, so it holds only while `facts` lives and its ports stay
// unchanged. Null when no port is active or the active name matches none.
const PortFacts* ActivePort(const EndpointFacts& facts) {
  if (facts.activePort.empty()) return nullptr;
  for (const PortFacts& port : facts.ports) {
    if (port.name == facts.activePort) return &port;
  }
  return nullptr;
}

bool IsBluetooth(const EndpointFacts& facts) {
  return Property(facts, "device.bus") == "bluetooth" || Property(facts, "device.api").starts_with("bluez");
}

// The ALSA mixer paths that stand for a microphone or line jack of the sound card.
bool IsJackPathName(std::string_view name) {
  static constexpr std::array<std::string_view, 6> kNames = {
      "analog-input-mic",     "analog-input-front-mic", "analog-input-rear-mic",
      "analog-input-dock-mic", "analog-input-linein",    "analog-input-mic-line"};
  return std::find(kNames.begin(), kNames.end(), name) != kNames.end();
}

// The first line "KEY=value" of the node's uevent, without the key; "" when missing.
std::string UeventValue(const fs::path& node, std::string_view key) {
  std::ifstream in(node / "uevent");
  std::string line;
  while (std::getline(in, line)) {
    // The strict size test keeps `line[key.size()]` in range, and the '=' test keeps a key from
    // matching a longer one. "DEVTYPE=usb_device" asked for "DEVTYPE" gives substr(8),
    // "usb_device".
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=') {
      return line.substr(key.size() + 1);
    }
  }
  return {};
}

bool IsUsbNode(const fs::path& node) {
  const std::string type = UeventValue(node, "DEVTYPE");
  return type == "usb_device" || type == "usb_interface";
}

bool IsUsbHub(const fs::path& node) {
  if (UeventValue(node, "DEVTYPE") != "usb_device") return false;
  std::ifstream in(node / "bDeviceClass");
  std::string device_class;
  in >> device_class;
  return device_class == "09";
}

// The kernel names the root hub of bus N "usbN"; every other USB device is named by its path.
bool IsRootHubName(const std::string& name) {
  // Without the size test a bare "usb" would pass, since all_of is true for an empty range. "usb1"
  // passes, "1-1" does not.
  return name.size() > 3 && name.starts_with("usb") &&
         std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string JoinLabels(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + ", " + b;
}

std::string FormatLabel(uint32_t sample_rate, uint32_t channels, bool is_bluetooth) {
  if (sample_rate == 0 || channels == 0) return {};
  std::string layout;
  if (channels == 1) {
    layout = "mono";
  } else if (channels == 2) {
    layout = "stéréo";
  } else {
    layout = std::to_string(channels) + " canaux";
  }
  // Adding 500 rounds to the nearest kHz: 44100 becomes 44600 / 1000 = 44.
  std::string label = std::to_string((sample_rate + 500) / 1000) + " kHz · " + layout;
  if (is_bluetooth && sample_rate <= 16000) label += " (qualité mains-libres)";
  return label;
}

std::string FormFactorLabel(const EndpointFacts& facts) {
  const std::string form_factor = Property(facts, "device.form_factor");
  if (form_factor == "headset" || form_factor == "headphone" || form_factor == "hands-free") return "casque";
  const PortFacts* port = ActivePort(facts);
  if (port && port->type == PA_DEVICE_PORT_TYPE_LINE) return "entrée ligne";
  return {};
}

JackInfo ReadJackInfo(const EndpointFacts& facts) {
  JackInfo jack;
  if (Property(facts, "device.api") != "alsa") return jack;
  const PortFacts* port = ActivePort(facts);
  if (!port) return jack;
  const bool detects = port->available != PA_PORT_AVAILABLE_UNKNOWN;
  // The port names of a USB device's profile say nothing of its connector; only a jack that
  // senses a plug is certainly one.
  if (Property(facts, "device.bus") == "usb" && !detects) return jack;

  jack.available = true;
  jack.presenceDetectable = detects;
  // Unknown availability counts as connected; only a definite NO clears it.
  jack.connected = port->available != PA_PORT_AVAILABLE_NO;
  const std::string& name = port->name;
  // The first match wins, so special ports go before the general ones: "analog-input-headset-mic"
  // also starts with "analog-input", and a sensing internal microphone of type MIC would otherwise
  // pass for a 3.5 mm jack.
  if (Contains(name, "internal")) {
    jack.integratedPort = true;
  } else if (port->type == PA_DEVICE_PORT_TYPE_HDMI || Contains(name, "hdmi")) {
    jack.hdmiLocation = true;
    jack.location = "HDMI";
  } else if (port->type == PA_DEVICE_PORT_TYPE_HEADSET || Contains(name, "headset-mic") ||
             Contains(name, "headphone-mic")) {
    jack.connector = "combo";
    jack.label = "Prise combinée";
  } else if (port->type == PA_DEVICE_PORT_TYPE_SPDIF || Contains(name, "iec958")) {
    jack.label = "Entrée numérique";
  } else if (IsJackPathName(name) ||
             (detects && (port->type == PA_DEVICE_PORT_TYPE_MIC || port->type == PA_DEVICE_PORT_TYPE_LINE))) {
    jack.connector = "jack-3.5";
    jack.label = "Jack 3,5 mm";
  } else if (name.starts_with("analog-input")) {
    jack.label = "Entrée analogique";
  }
  if (!jack.hdmiLocation) {
    if (Contains(name, "front")) {
      jack.location = "façade";
    } else if (Contains(name, "rear")) {
      jack.location = "panneau arrière";
    }
  }
  return jack;
}

UsbPortInfo ProbeUsbPort(const std::string& sysfs_root, const std::string& device_path) {
  std::string relative = device_path;
  if (relative.starts_with("/sys/")) relative.erase(0, 4);
  if (sysfs_root.empty() || !relative.starts_with("/")) return {};
  const fs::path path(relative);
  // The path comes from the sound server: it may only lead down into the tree.
  for (const fs::path& part : path) {
    // Tested on the raw parts, because lexically_normal below would fold ".." away and hide it.
    if (part == "..") return {};
  }
  const fs::path root = fs::path(sysfs_root).lexically_normal();
  // relative_path drops the leading slash; joining an absolute path would discard the root.
  fs::path current = (root / path.relative_path()).lexically_normal();
  std::error_code error;
  if (!fs::is_directory(current, error)) return {};

  bool met_usb = false;
  // Each round climbs one directory. From .../1-1/1-1.2/1-1.2:1.0/sound/card1, the third round
  // meets the interface 1-1.2:1.0 and the fourth finds that the parent of 1-1.2 is the hub 1-1, so
  // the port is read from 1-1.2.
  for (int round = 0; round < 12; ++round) {
    if (!met_usb && IsUsbNode(current)) met_usb = true;
    const fs::path parent = current.parent_path();
    // Stops before the parent is the sysfs root itself or the top of the file system.
    if (parent == current || parent.native().size() <= root.native().size()) return {};
    if (met_usb && IsUsbHub(parent)) {
      UsbPortInfo info;
      info.found = true;
      info.behindHub = !IsRootHubName(parent.filename().string());
      // The kernel links each device to the port of its hub; a Type-C port links its connector.
      const fs::path port = current / "port";
      if (fs::is_directory(port, error)) {
        info.portKnown = true;
        info.typeC = fs::exists(port / "connector", error);
      }
      return info;
    }
    current = parent;
  }
  return {};
}

EndpointDescription DescribeEndpoint(const EndpointFacts& facts, const std::string& sysfs_root) {
  EndpointDescription d;
  const std::string bus = Property(facts, "device.bus");
  const std::string device_class = Property(facts, "device.class");
  const bool bluetooth = IsBluetooth(facts);
  if (bluetooth) {
    d.transport = "bluetooth";
    d.connectionLabel = "Bluetooth";
  } else if (bus == "usb") {
    d.transport = "usb";
    d.connectionLabel = "USB";
  } else if (bus == "pci" || bus == "platform") {
    d.transport = "integrated";
  } else if (Property(facts, "device.api").empty() && (device_class == "abstract" || device_class == "filter")) {
    d.transport = "virtual";
    d.connectionLabel = "Périphérique virtuel";
  }

  d.formatLabel = FormatLabel(facts.sampleRate, facts.channels, bluetooth);

  const JackInfo jack = ReadJackInfo(facts);
  if (jack.available) {
    d.presenceDetectable = jack.presenceDetectable;
    d.connected = jack.connected;
    if (jack.hdmiLocation) {
      d.transport = "hdmi";
      d.connector = "hdmi";
      d.connectionLabel = "HDMI";
    } else if (jack.integratedPort) {
      d.transport = "integrated";
      d.connector = "internal";
      d.connectionLabel = JoinLabels("Intégré à la machine", jack.location);
    } else if (!jack.connector.empty() || (!jack.label.empty() && d.connectionLabel.empty())) {
      if (d.transport != "usb" && d.transport != "bluetooth") d.transport = "jack";
      if (!jack.connector.empty()) d.connector = jack.connector;
      d.connectionLabel = JoinLabels(jack.label, jack.location);
    } else if (!jack.location.empty() && d.connectionLabel.empty()) {
      d.connectionLabel = jack.location;
    }
  }

  if (d.transport == "usb") {
    std::string device_path = Property(facts, "sysfs.path");
    if (device_path.empty()) device_path = Property(facts, "device.sysfs.path");
    const UsbPortInfo usb = ProbeUsbPort(sysfs_root, device_path);
    // A described port overrides what the jack gave; otherwise the label stays as it was, such as
    // "USB", and may still gain "via un hub".
    if (usb.portKnown) {
      d.connector = usb.typeC ? "usb-c" : "usb-a";
      d.connectionLabel = usb.typeC ? "USB-C" : "USB-A";
    }
    if (usb.found && usb.behindHub) d.connectionLabel = JoinLabels(d.connectionLabel, "via un hub");
  }

  // Reached, for example, by an onboard card without an active port, where neither the bus nor the
  // jack gave a label.
  if (d.transport == "integrated" && d.connectionLabel.empty()) d.connectionLabel = "Intégré à la machine";
  return d;
}

}  // namespace orvane
