// The recorder's devices: the screens and sound sources listed again (also when the application
// becomes active), the sound source chosen and the sound turned on or off with the microphone's
// access, and the speakers' sound and the video encoder opened ahead of a take.
#include <algorithm>

#include "recorder_screen_state.h"

void RecorderScreenState::_prepareNextTake() {
  const bool ready = !_loading && _permitted && !recording();
  // Only the speakers' sound: a microphone stays closed until the take starts.
  const bool sound = ready && _audioEnabled && _audioSourceId == kSystemAudioId;
  _readiness.follow(sound ? std::optional<QString>(kSystemAudioId) : std::nullopt,
                    ready ? std::optional<NextTakeReadiness::Video>({_displayId, _fps}) : std::nullopt);
}

std::optional<QString> RecorderScreenState::preferredAudioSourceId(const QList<OrvaneAudioSource>& sources) {
  const OrvaneAudioSource* firstAvailable = nullptr;
  const OrvaneAudioSource* firstMicrophone = nullptr;
  for (const OrvaneAudioSource& source : sources) {
    if (!source.isAvailable) continue;
    if (source.isDefault) return source.id;
    if (firstAvailable == nullptr) firstAvailable = &source;
    if (firstMicrophone == nullptr && source.id != kSystemAudioId) firstMicrophone = &source;
  }
  if (firstMicrophone != nullptr) return firstMicrophone->id;
  if (firstAvailable != nullptr) return firstAvailable->id;
  return std::nullopt;
}

QCoro::Task<> RecorderScreenState::refreshDevices() {
  QPointer self = this;
  if (recording()) co_return;
  QList<OrvaneDisplay> displays;
  QList<OrvaneAudioSource> sources;
  try {
    displays = co_await _capture->listDisplays();
    if (!self) co_return;
    sources = co_await _capture->listAudioSources();
  } catch (const CaptureError&) {
    co_return;
  }
  if (!self) co_return;
  _displays = displays;
  _audioSources = sources;
  const bool sourceListed =
      std::any_of(sources.begin(), sources.end(), [this](const auto& source) { return source.id == _audioSourceId; });
  if (!sourceListed) _audioSourceId = preferredAudioSourceId(sources);
  const bool displayListed =
      std::any_of(displays.begin(), displays.end(), [this](const auto& display) { return display.id == _displayId; });
  if (!displayListed) {
    _displayId = displays.isEmpty() ? std::nullopt : std::optional<qint64>(displays.first().id);
  }
  // The speakers may be others now: their sound is opened again.
  _readiness.forgetSound();
  emit changed();
}

QCoro::Task<> RecorderScreenState::setAudioEnabled(bool on) {
  QPointer self = this;
  try {
    co_await _setAudioEnabledUnsafe(on);
  } catch (const CaptureError& error) {
    if (!self) co_return;
    _audioEnabled = false;
    _showError(error);
    emit changed();
  }
}

QCoro::Task<> RecorderScreenState::_setAudioEnabledUnsafe(bool on) {
  QPointer self = this;
  if (!on) {
    _audioEnabled = false;
    emit changed();
    co_return;
  }
  // The speakers' sound needs no microphone access; every other source (or none yet) does.
  if (_audioSourceId != kSystemAudioId) {
    const bool allowed = co_await _capture->hasMicrophonePermission();
    if (!self) co_return;
    if (!allowed) {
      const bool granted = co_await _capture->requestMicrophonePermission();
      if (!self) co_return;
      if (!granted) {
        _audioEnabled = false;
        _error = kMicrophoneRefused;
        emit changed();
        co_await _capture->openMicrophoneSettings();
        co_return;
      }
    }
  }
  _audioEnabled = true;
  _error.reset();
  emit changed();
}

QCoro::Task<> RecorderScreenState::selectAudioSource(std::optional<QString> id) {
  QPointer self = this;
  if (!id) co_return;
  _audioSourceId = id;
  emit changed();
  try {
    if (_audioEnabled && *id != kSystemAudioId) {
      const bool allowed = co_await _capture->hasMicrophonePermission();
      if (!self) co_return;
      if (!allowed) co_await setAudioEnabled(true);
    }
  } catch (const CaptureError& error) {
    if (!self) co_return;
    _showError(error);
    emit changed();
  }
}

void RecorderScreenState::didChangeAppLifecycleState(Qt::ApplicationState state) {
  if (state != Qt::ApplicationActive) return;
  if (_permitted) {
    refreshDevices();
  } else if (!_loading) {
    // A listing under way already answers what a new one would.
    bootstrap();
  }
}
