#pragma once

#include <string>
#include <vector>

#include <engine/encodable_value.h>
#include "audio_endpoint_description.h"

namespace orvane {

// The pseudo source for what the speakers play: the monitor of the default sink.
inline constexpr const char* kSystemAudioSourceId = "system-audio";

// One entry of the sound-source list; texts are UTF-8.
struct AudioSource {
  std::string id;  // the source's name on the server, or "system-audio"
  std::string name;
  bool isSystemAudio = false;
  bool isDefault = false;
  bool isAvailable = true;
  std::string unavailableReason;
  std::string transport = "unknown";  // system integrated jack usb bluetooth hdmi virtual unknown
  std::string connector;  // jack-3.5 jack-6.35 xlr rca optical din combo internal hdmi usb-a usb-c or ""
  std::string connectionLabel;
  std::string formatLabel;
};

// One source as the server lists it.
struct SourceRecord {
  std::string name;
  std::string description;
  bool isMonitor = false;
  EndpointFacts facts;
};

// What the list is built from, read from the server in one go.
struct AudioDeviceSnapshot {
  bool hasDefaultSink = false;
  std::string defaultSinkDescription;
  std::string defaultSourceName;
  std::vector<SourceRecord> sources;  // in the server's order, monitors included
};

// The pseudo source first (when there is a default sink), then every source that is not a
// monitor, sorted by `SortAudioSources`.
std::vector<AudioSource> BuildAudioSourceList(const AudioDeviceSnapshot& devices, const std::string& sysfs_root);
// Stable: available before unavailable, then the default first, then non-virtual before virtual.
void SortAudioSources(std::vector<AudioSource>& sources);

// Reads the server's devices and builds the list; empty when no sound server answers. Blocks
// while it asks the server.
std::vector<AudioSource> ListAudioSources(const std::string& sysfs_root = "/sys");

// The channel map of one source: "id", "name", "isSystemAudio", "isDefault", "isAvailable",
// "unavailableReason", "transport", "connector", "connectionLabel", "formatLabel".
engine::EncodableMap AudioSourceToMap(const AudioSource& source);
engine::EncodableList AudioSourcesToList(const std::vector<AudioSource>& sources);

}  // namespace orvane
