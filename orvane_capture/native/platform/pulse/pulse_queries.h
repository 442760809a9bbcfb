#pragma once

#include <pulse/channelmap.h>
#include <pulse/sample.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <media/pulse_connection.h>
#include "endpoint_facts.h"

// Blocking queries of the sound server's devices, as plain records. Call them outside the loop
// thread; each answers nothing (or an empty list) when the server does not answer.
namespace orvane::pulse {

struct ServerNames {
  std::string defaultSink;
  std::string defaultSource;
};

struct SinkFacts {
  std::string name;
  std::string description;
  std::string monitorSource;
};

struct SourceFacts {
  uint32_t index = PA_INVALID_INDEX;
  std::string name;
  std::string description;
  bool isMonitor = false;
  uint32_t card = PA_INVALID_INDEX;
  pa_sample_spec sampleSpec{};
  pa_channel_map channelMap{};
  EndpointFacts endpoint;  // properties (the source's own only), ports, rate, channels
};

std::optional<ServerNames> QueryServerNames(const PulseConnection& connection);
std::optional<SinkFacts> QuerySink(const PulseConnection& connection, const std::string& name);
std::optional<SourceFacts> QuerySource(const PulseConnection& connection, const std::string& name);
std::vector<SourceFacts> QuerySources(const PulseConnection& connection);
// The properties of every card, by card index.
std::map<uint32_t, std::map<std::string, std::string>> QueryCardProperties(const PulseConnection& connection);

}  // namespace orvane::pulse
