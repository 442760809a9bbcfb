/*
 * Finds out whether a microphone can be recorded by asking the sound server for its default
 * source.
 */
#include "microphone_consent.h"

#include <orvane_capture/native/platform/pulse/pulse_queries.h>

namespace orvane {

bool MicrophonePermitted() { return true; }

bool RequestMicrophoneAccess() {
  if (!MicrophonePermitted()) return false;
  pulse::PulseConnection connection;
  int error = 0;
  if (!connection.Connect("Orvane", &error)) return false;
  const auto names = pulse::QueryServerNames(connection);
  if (!names) return false;
  const auto source = pulse::QuerySource(connection, names->defaultSource);
  // A monitor records what a sink plays, so it does not count.
  return source && !source->isMonitor;
}

void OpenMicrophoneSettings() {}

}  // namespace orvane
