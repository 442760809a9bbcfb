#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include <media/pulse_connection.h>

namespace orvane {

// Decides which of the server's device events are changes of the sound devices: additions,
// removals, a new active port, profile or port availability, a new default. Volume, mute and
// activity changes are not, and neither is anything about the monitor of a sink (it comes and
// goes with its sink, which is reported).
class DeviceChangeFilter {
 public:
  enum class Kind { Sink, Source, Card, Server };
  struct Facts {
    bool isMonitor = false;
    std::string signature;  // what a reported change must alter
  };

  // An object present when watching starts.
  void Prime(Kind kind, uint32_t index, Facts facts);
  // Each answers whether to report the event.
  bool Added(Kind kind, uint32_t index, Facts facts);
  bool Changed(Kind kind, uint32_t index, Facts facts);
  bool Removed(Kind kind, uint32_t index);

 private:
  std::map<std::pair<Kind, uint32_t>, Facts> known_;
};

// The subscription to the server's device events on one connection: reads what each event
// changed and calls back once per device change, on the connection's loop thread.
class DeviceEventListener {
 public:
  explicit DeviceEventListener(std::function<void()> on_change) : on_change_(std::move(on_change)) {}
  DeviceEventListener(const DeviceEventListener&) = delete;
  DeviceEventListener& operator=(const DeviceEventListener&) = delete;

  // Subscribes and records what exists now. Call outside the loop thread; the listener must
  // outlive the connection's loop thread.
  bool Subscribe(const pulse::PulseConnection& connection);

 private:
  enum class Step { Prime, Added, Changed };
  struct Callbacks;
  void Apply(Step step, DeviceChangeFilter::Kind kind, uint32_t index, DeviceChangeFilter::Facts facts);

  std::function<void()> on_change_;
  DeviceChangeFilter filter_;
};

// Calls back once per change of the sound devices, on the watcher's own loop thread.
class AudioDeviceWatcher {
 public:
  AudioDeviceWatcher() = default;
  ~AudioDeviceWatcher();
  AudioDeviceWatcher(const AudioDeviceWatcher&) = delete;
  AudioDeviceWatcher& operator=(const AudioDeviceWatcher&) = delete;

  // True when the subscription is in place. `on_change` must be quick and safe on any thread.
  bool Start(std::function<void()> on_change);
  // No call comes after it returns.
  void Stop();

 private:
  std::unique_ptr<pulse::PulseConnection> connection_;
  std::unique_ptr<DeviceEventListener> listener_;
};

}  // namespace orvane
