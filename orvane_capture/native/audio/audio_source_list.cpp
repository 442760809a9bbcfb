/*
 * Builds the list of sound sources offered for recording. ListAudioSources opens a short-lived
 * connection and reads everything into a snapshot, and BuildAudioSourceList turns that snapshot
 * into entries without touching the server, so it can run on made-up devices. Each capture source
 * gets its description from DescribeEndpoint and its availability from its ports. The map
 * functions then prepare the entries for the channel.
 */
#include "audio_source_list.h"

#include <algorithm>

#include <orvane_capture/native/platform/pulse/pulse_queries.h>

namespace orvane {
namespace {

std::string FriendlyName(const std::string& description) { return description.empty() ? "Entrée" : description; }

// A source whose every port reports that nothing is plugged in.
bool IsUnplugged(const EndpointFacts& facts) {
  // all_of is true for an empty range, so without the first test a source that has no ports would
  // count as unplugged. One port of unknown state is enough to pass this check as plugged.
  return !facts.ports.empty() && std::all_of(facts.ports.begin(), facts.ports.end(), [](const PortFacts& port) {
    return port.available == PA_PORT_AVAILABLE_NO;
  });
}

AudioSource DescribeSource(const SourceRecord& record, const std::string& default_source, const std::string& sysfs_root) {
  AudioSource source;
  source.id = record.name;
  source.name = FriendlyName(record.description);
  const EndpointDescription description = DescribeEndpoint(record.facts, sysfs_root);
  source.transport = description.transport;
  source.connector = description.connector;
  source.connectionLabel = description.connectionLabel;
  source.formatLabel = description.formatLabel;
  if (source.connectionLabel.empty()) source.connectionLabel = FormFactorLabel(record.facts);

  // The whole source is tested before its active port. The second branch is for a source with
  // another port that does not report NO, so its reason can name the one jack that is empty.
  if (IsUnplugged(record.facts)) {
    source.isAvailable = false;
    if (source.transport == "bluetooth") {
      source.unavailableReason = "l'appareil Bluetooth n'est pas connecté";
    } else if (source.transport == "usb") {
      source.unavailableReason = "l'appareil n'est plus branché";
    } else {
      source.unavailableReason = "rien n'est branché sur cette prise";
    }
  } else if (description.presenceDetectable && !description.connected) {
    source.isAvailable = false;
    source.unavailableReason = source.connectionLabel.empty()
                                   ? "rien n'est branché dans cette prise"
                                   : "rien n'est branché dans la prise (" + source.connectionLabel + ")";
  }
  // An unavailable default is not marked, so sorting cannot lift it; an empty server answer
  // matches no source.
  source.isDefault = source.isAvailable && !default_source.empty() && default_source == source.id;
  return source;
}

AudioDeviceSnapshot ReadDevices(const pulse::PulseConnection& connection) {
  AudioDeviceSnapshot devices;
  const auto names = pulse::QueryServerNames(connection);
  // Without names the snapshot has no sink and no default, yet the sources are still read.
  if (names) {
    if (const auto sink = pulse::QuerySink(connection, names->defaultSink)) {
      devices.hasDefaultSink = true;
      devices.defaultSinkDescription = sink->description;
    }
    devices.defaultSourceName = names->defaultSource;
  }
  // Read once, so each source finds its card by lookup instead of asking the server again.
  const auto cards = pulse::QueryCardProperties(connection);
  for (pulse::SourceFacts& facts : pulse::QuerySources(connection)) {
    SourceRecord record{facts.name, facts.description, facts.isMonitor, std::move(facts.endpoint)};
    // ALSA sources carry their card's bus and sysfs path; other servers keep them on the card.
    if (const auto card = cards.find(facts.card); card != cards.end()) {
      // insert leaves existing keys alone, so the source's own properties win over its card's.
      record.facts.properties.insert(card->second.begin(), card->second.end());
    }
    devices.sources.push_back(std::move(record));
  }
  return devices;
}

}  // namespace

std::vector<AudioSource> BuildAudioSourceList(const AudioDeviceSnapshot& devices, const std::string& sysfs_root) {
  std::vector<AudioSource> list;
  if (devices.hasDefaultSink) {
    AudioSource system;
    system.id = kSystemAudioSourceId;
    system.name = "Son du système (" + FriendlyName(devices.defaultSinkDescription) + ")";
    system.isSystemAudio = true;
    system.transport = "system";
    system.connectionLabel = "Ce que jouent les haut-parleurs";
    list.push_back(std::move(system));
  }
  std::vector<AudioSource> capture;
  for (const SourceRecord& record : devices.sources) {
    // The system entry stands for a sink's monitor, and a nameless source would have an empty id.
    if (record.isMonitor || record.name.empty()) continue;
    capture.push_back(DescribeSource(record, devices.defaultSourceName, sysfs_root));
  }
  // Only the capture sources are sorted, which keeps the system entry in front.
  SortAudioSources(capture);
  list.insert(list.end(), std::make_move_iterator(capture.begin()), std::make_move_iterator(capture.end()));
  return list;
}

void SortAudioSources(std::vector<AudioSource>& sources) {
  std::stable_sort(sources.begin(), sources.end(), [](const AudioSource& a, const AudioSource& b) {
    if (a.isAvailable != b.isAvailable) return a.isAvailable;
    if (a.isDefault != b.isDefault) return a.isDefault;
    // Two virtual sources compare equal, as a strict ordering needs, and stable_sort then keeps
    // their order.
    return b.transport == "virtual" && a.transport != "virtual";
  });
}

std::vector<AudioSource> ListAudioSources(const std::string& sysfs_root) {
  pulse::PulseConnection connection;
  int error = 0;
  if (!connection.Connect("Orvane", &error)) return {};
  return BuildAudioSourceList(ReadDevices(connection), sysfs_root);
}

engine::EncodableMap AudioSourceToMap(const AudioSource& source) {
  return engine::EncodableMap{
      {"id", source.id},
      {"name", source.name},
      {"isSystemAudio", source.isSystemAudio},
      {"isDefault", source.isDefault},
      {"isAvailable", source.isAvailable},
      {"unavailableReason", source.unavailableReason},
      {"transport", source.transport},
      {"connector", source.connector},
      {"connectionLabel", source.connectionLabel},
      {"formatLabel", source.formatLabel},
  };
}

engine::EncodableList AudioSourcesToList(const std::vector<AudioSource>& sources) {
  engine::EncodableList list;
  list.reserve(sources.size());
  for (const AudioSource& source : sources) list.emplace_back(AudioSourceToMap(source));
  return list;
}

}  // namespace orvane
