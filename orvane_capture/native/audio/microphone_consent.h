#pragma once

namespace orvane {

// This system asks no consent for the microphone: always true.
bool MicrophonePermitted();
// The consent, then a trial: true when the sound server answers with a default source that is
// not the monitor of a sink. Shows nothing.
bool RequestMicrophoneAccess();
// There are no privacy settings to open; does nothing.
void OpenMicrophoneSettings();

}  // namespace orvane
