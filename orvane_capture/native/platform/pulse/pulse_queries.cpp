/*
 * Turns PulseAudio's asynchronous introspection into blocking calls that return plain records.
 * Each query hands RunAndWait a request whose callback fills a local variable of the query through
 * the user-data pointer, so the callback must not run after RunAndWait has returned. Callbacks
 * copy all they keep, because PulseAudio's info structures are valid only during the callback.
 */
#include "pulse_queries.h"

#include <pulse/introspect.h>

namespace orvane::pulse {
namespace {

// Building a std::string from a null pointer is undefined, so a missing text becomes an empty one.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

SourceFacts ToFacts(const pa_source_info& info) {
  SourceFacts facts;
  facts.index = info.index;
  facts.name = Text(info.name);
  facts.description = Text(info.description);
  facts.endpoint.properties = ReadProplist(info.proplist);
  const auto device_class = facts.endpoint.properties.find("device.class");
  // Either sign is enough: the source names the sink it monitors, or its properties give the class
  // as monitor. The first holds even when the property is absent.
  facts.isMonitor = info.monitor_of_sink != PA_INVALID_INDEX ||
                    (device_class != facts.endpoint.properties.end() && device_class->second == "monitor");
  facts.card = info.card;
  facts.sampleSpec = info.sample_spec;
  facts.channelMap = info.channel_map;
  for (uint32_t i = 0; i < info.n_ports; ++i) {
    const pa_source_port_info* port = info.ports[i];
    if (!port) continue;
    facts.endpoint.ports.push_back(
        {Text(port->name), static_cast<pa_device_port_type_t>(port->type), static_cast<pa_port_available_t>(port->available)});
  }
  // A source without ports has no active one; the name then stays empty.
  if (info.active_port) facts.endpoint.activePort = Text(info.active_port->name);
  // Rate and channels are repeated from sampleSpec so that the endpoint record can be read by
  // itself.
  facts.endpoint.sampleRate = info.sample_spec.rate;
  facts.endpoint.channels = info.sample_spec.channels;
  return facts;
}

// PulseAudio calls this with eol 0 for an entry, then with a positive eol at the end or a negative
// one on error, when info holds no entry. An unknown name therefore leaves the optional empty.
void OnSource(pa_context*, const pa_source_info* info, int eol, void* out) {
  if (eol == 0 && info) *static_cast<std::optional<SourceFacts>*>(out) = ToFacts(*info);
}

// Called once for each source, so entries keep the order in which the server sends them.
void OnSourceList(pa_context*, const pa_source_info* info, int eol, void* out) {
  if (eol == 0 && info) static_cast<std::vector<SourceFacts>*>(out)->push_back(ToFacts(*info));
}

}  // namespace

std::optional<ServerNames> QueryServerNames(const PulseConnection& connection) {
  std::optional<ServerNames> names;
  const bool done = connection.RunAndWait([&](pa_context* context) {
    return pa_context_get_server_info(
        context,
        [](pa_context*, const pa_server_info* info, void* out) {
          // Server info comes in a single call without an eol; a failed request is told by a null
          // info.
          if (info) {
            *static_cast<std::optional<ServerNames>*>(out) =
                ServerNames{Text(info->default_sink_name), Text(info->default_source_name)};
          }
        },
        &names);
  });
  return done ? names : std::nullopt;
}

std::optional<SinkFacts> QuerySink(const PulseConnection& connection, const std::string& name) {
  std::optional<SinkFacts> sink;
  if (name.empty()) return sink;
  // The result of the wait is not needed here: a sink that was never filled in already tells the
  // caller that there was no answer.
  connection.RunAndWait([&](pa_context* context) {
    return pa_context_get_sink_info_by_name(
        context, name.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* out) {
          if (eol == 0 && info) {
            *static_cast<std::optional<SinkFacts>*>(out) =
                SinkFacts{Text(info->name), Text(info->description), Text(info->monitor_source_name)};
          }
        },
        &sink);
  });
  return sink;
}

std::optional<SourceFacts> QuerySource(const PulseConnection& connection, const std::string& name) {
  std::optional<SourceFacts> source;
  if (name.empty()) return source;
  connection.RunAndWait(
      [&](pa_context* context) { return pa_context_get_source_info_by_name(context, name.c_str(), &OnSource, &source); });
  return source;
}

std::vector<SourceFacts> QuerySources(const PulseConnection& connection) {
  std::vector<SourceFacts> sources;
  connection.RunAndWait(
      [&](pa_context* context) { return pa_context_get_source_info_list(context, &OnSourceList, &sources); });
  return sources;
}

// The keys are the indexes that SourceFacts::card holds, so a source's card can be looked up
// directly. A source whose card is PA_INVALID_INDEX belongs to none.
std::map<uint32_t, std::map<std::string, std::string>> QueryCardProperties(const PulseConnection& connection) {
  std::map<uint32_t, std::map<std::string, std::string>> cards;
  connection.RunAndWait([&](pa_context* context) {
    return pa_context_get_card_info_list(
        context,
        [](pa_context*, const pa_card_info* info, int eol, void* out) {
          if (eol == 0 && info) (*static_cast<decltype(cards)*>(out))[info->index] = ReadProplist(info->proplist);
        },
        &cards);
  });
  return cards;
}

}  // namespace orvane::pulse
