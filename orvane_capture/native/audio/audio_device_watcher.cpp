/*
 * Listens to the sound server and calls on_change when a sink, source or card comes, goes or
 * changes its ports or profile, or when a default device changes. A new or change event carries
 * only an index, so the details are queried and the answer passes through Apply to the filter,
 * which compares it with the facts remembered under kind and index. A removal is judged from that
 * memory alone. Subscribe fills the memory with what already exists, and on_change runs on the
 * connection's loop thread.
 */
#include "audio_device_watcher.h"

#include <pulse/introspect.h>
#include <pulse/subscribe.h>

namespace orvane {

void DeviceChangeFilter::Prime(Kind kind, uint32_t index, Facts facts) { known_[{kind, index}] = std::move(facts); }

bool DeviceChangeFilter::Added(Kind kind, uint32_t index, Facts facts) {
  // A sink's monitor source is remembered but not reported, since the sink brings its own event.
  const bool report = !facts.isMonitor;
  known_[{kind, index}] = std::move(facts);
  return report;
}

bool DeviceChangeFilter::Changed(Kind kind, uint32_t index, Facts facts) {
  const auto found = known_.find({kind, index});
  // The server announces changes of an object before announcing the object itself.
  if (found == known_.end()) {
    // Recorded without a report, so that the object counts once: Changed(Sink, 5) on an unknown
    // index gives false, and the Added(Sink, 5) that follows gives true.
    known_.emplace(std::make_pair(kind, index), std::move(facts));
    return false;
  }
  // Volume and mute changes also arrive as change events; they leave the signature as it was and
  // end here.
  if (found->second.signature == facts.signature) return false;
  found->second = std::move(facts);
  return !found->second.isMonitor;
}

bool DeviceChangeFilter::Removed(Kind kind, uint32_t index) {
  const auto found = known_.find({kind, index});
  if (found == known_.end()) return false;
  // Read before the erase, which invalidates the iterator.
  const bool report = !found->second.isMonitor;
  known_.erase(found);
  return report;
}

namespace {

using Kind = DeviceChangeFilter::Kind;
using Facts = DeviceChangeFilter::Facts;

// libpulse gives null for a name that is not set, and a std::string must not be built from null.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Sinks, sources and cards have port types of their own with the same two fields, hence the
// template. With "out" active, "out" at 2 and "hp" at 1, the lines are "out", "out=2", "hp=1";
// plugging in "hp" turns the last into "hp=2", which Changed sees as a difference.
template <typename Port>
std::string PortSignature(const char* active, Port* const* ports, uint32_t count) {
  std::string signature = Text(active);
  for (uint32_t i = 0; i < count; ++i) {
    if (!ports[i]) continue;
    signature += '\n' + Text(ports[i]->name) + '=' + std::to_string(ports[i]->available);
  }
  return signature;
}

Facts FactsOf(const pa_sink_info& info) {
  return {false, PortSignature(info.active_port ? info.active_port->name : nullptr, info.ports, info.n_ports)};
}

Facts FactsOf(const pa_source_info& info) {
  return {info.monitor_of_sink != PA_INVALID_INDEX,
          PortSignature(info.active_port ? info.active_port->name : nullptr, info.ports, info.n_ports)};
}

// A card has no active port, so its active profile takes that place.
Facts FactsOf(const pa_card_info& info) {
  return {false, PortSignature(info.active_profile2 ? info.active_profile2->name : nullptr, info.ports, info.n_ports)};
}

Facts FactsOf(const pa_server_info& info) {
  return {false, Text(info.default_sink_name) + '\n' + Text(info.default_source_name)};
}

}  // namespace

void DeviceEventListener::Apply(Step step, Kind kind, uint32_t index, Facts facts) {
  bool report = false;
  switch (step) {
    case Step::Prime: filter_.Prime(kind, index, std::move(facts)); break;
    case Step::Added: report = filter_.Added(kind, index, std::move(facts)); break;
    case Step::Changed: report = filter_.Changed(kind, index, std::move(facts)); break;
  }
  if (report && on_change_) on_change_();
}

// Step and kind are template arguments because libpulse passes a callback a single user pointer,
// which already carries the listener.
struct DeviceEventListener::Callbacks {
  // An info answer; a failed one (the object is already gone) decides nothing.
  template <Step S, Kind K, typename Info>
  static void OnInfo(pa_context*, const Info* info, int eol, void* self) {
    if (eol == 0 && info) static_cast<DeviceEventListener*>(self)->Apply(S, K, info->index, FactsOf(*info));
  }

  template <Step S>
  static void OnServer(pa_context*, const pa_server_info* info, void* self) {
    // The server has no index of its own; the fixed 0 lets a later change find the entry that
    // Prime stored.
    if (info) static_cast<DeviceEventListener*>(self)->Apply(S, Kind::Server, 0, FactsOf(*info));
  }

  template <Step S>
  static pa_operation* Query(pa_context* context, Kind kind, uint32_t index, void* self) {
    switch (kind) {
      case Kind::Sink: return pa_context_get_sink_info_by_index(context, index, &OnInfo<S, Kind::Sink, pa_sink_info>, self);
      case Kind::Source:
        return pa_context_get_source_info_by_index(context, index, &OnInfo<S, Kind::Source, pa_source_info>, self);
      case Kind::Card: return pa_context_get_card_info_by_index(context, index, &OnInfo<S, Kind::Card, pa_card_info>, self);
      case Kind::Server: return pa_context_get_server_info(context, &OnServer<S>, self);
    }
    return nullptr;
  }

  static void OnEvent(pa_context* context, pa_subscription_event_type_t event, uint32_t index, void* self) {
    Kind kind;
    switch (event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) {
      case PA_SUBSCRIPTION_EVENT_SINK: kind = Kind::Sink; break;
      case PA_SUBSCRIPTION_EVENT_SOURCE: kind = Kind::Source; break;
      case PA_SUBSCRIPTION_EVENT_CARD: kind = Kind::Card; break;
      case PA_SUBSCRIPTION_EVENT_SERVER: kind = Kind::Server; break;
      default: return;
    }
    auto* listener = static_cast<DeviceEventListener*>(self);
    // The answers to these queries come later on this thread; the operations are not needed.
    switch (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) {
      case PA_SUBSCRIPTION_EVENT_REMOVE:
        // A removed object can no longer be queried, so the stored facts decide at once.
        if (listener->filter_.Removed(kind, index) && listener->on_change_) listener->on_change_();
        return;
      case PA_SUBSCRIPTION_EVENT_NEW: {
        pulse::OperationPtr query(Query<Step::Added>(context, kind, index, self));
        return;
      }
      default: {
        pulse::OperationPtr query(Query<Step::Changed>(context, kind, index, self));
        return;
      }
    }
  }
};

bool DeviceEventListener::Subscribe(const pulse::PulseConnection& connection) {
  pulse::PulseConnection::Lock lock(connection);
  pa_context* context = connection.context();
  void* self = this;
  // Events are switched on before the lists are read, so that an object appearing in between is
  // not missed.
  pa_context_set_subscribe_callback(context, &Callbacks::OnEvent, self);
  bool subscribed = false;
  const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE |
                                                        PA_SUBSCRIPTION_MASK_CARD | PA_SUBSCRIPTION_MASK_SERVER);
  // The answer is written into a local variable, so this has to wait; without a confirmation it
  // stays false.
  connection.Wait(pa_context_subscribe(
      context, mask, [](pa_context*, int success, void* out) { *static_cast<bool*>(out) = success != 0; }, &subscribed));
  if (!subscribed) {
    // After a failure the caller may destroy this listener, so the context must not keep a pointer
    // to it.
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    return false;
  }
  // What exists now is the reference the first events are compared with.
  using C = Callbacks;
  connection.Wait(pa_context_get_sink_info_list(context, &C::OnInfo<Step::Prime, Kind::Sink, pa_sink_info>, self));
  connection.Wait(pa_context_get_source_info_list(context, &C::OnInfo<Step::Prime, Kind::Source, pa_source_info>, self));
  connection.Wait(pa_context_get_card_info_list(context, &C::OnInfo<Step::Prime, Kind::Card, pa_card_info>, self));
  connection.Wait(pa_context_get_server_info(context, &C::OnServer<Step::Prime>, self));
  return true;
}

AudioDeviceWatcher::~AudioDeviceWatcher() { Stop(); }

bool AudioDeviceWatcher::Start(std::function<void()> on_change) {
  Stop();
  auto listener = std::make_unique<DeviceEventListener>(std::move(on_change));
  // Declared after the listener, so that on a failed return it is destroyed first, while the
  // listener its callbacks point to still exists.
  auto connection = std::make_unique<pulse::PulseConnection>();
  int error = 0;
  if (!connection->Connect("Orvane", &error) || !listener->Subscribe(*connection)) return false;
  listener_ = std::move(listener);
  connection_ = std::move(connection);
  return true;
}

void AudioDeviceWatcher::Stop() {
  // The loop thread ends before the listener its callbacks use.
  connection_.reset();
  listener_.reset();
}

}  // namespace orvane
