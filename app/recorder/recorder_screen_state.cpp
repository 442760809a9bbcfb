/*
 * Runs a recorder as one state object: it turns capture events and user operations into fields
 * that the views read again on `changed`. Construction wires the event streams, then lists
 * permission, displays and sound sources. toggleRecording chooses between _start and _stop under
 * the shared _busy flag, and a finished or interrupted take goes through _holdTake into review.
 * The operations are coroutines, so the object can be destroyed while one waits; each keeps a
 * QPointer to it and tests that pointer before touching a field after an await.
 */
#include <app/travaux/travaux_en_cours.h>
#include "recorder_screen_state.h"

#include <QGuiApplication>
#include <QWidget>
#include <algorithm>


using std::chrono::microseconds;

namespace {


// Error codes compared with CaptureError::code(): the first two change what the next attempt may
// do, the last tells a lost race in _stop from a real failure.
const QString kPermissionDenied = QStringLiteral("permission_denied");
const QString kMicrophoneDenied = QStringLiteral("microphone_permission_denied");
const QString kNotRecording = QStringLiteral("not_recording");

}  // namespace

RecorderScreenState::RecorderScreenState(QWidget* screen, std::unique_ptr<RecorderAsker> asker)
    : QObject(screen),
      _screen(screen),
      _asker(asker ? std::move(asker) : std::make_unique<RecorderDialogAsker>()),
      _capture(std::make_unique<OrvaneCapture>()),
      _preview(std::make_unique<OrvanePreviewController>()),
      _pulse([this](double value) { emit pulseChanged(value); }),
      _countdown(this, [this] { emit changed(); }),
      _closeGuard(screen, [this] { return recording() || _exporting; }, [this] { return didRequestAppExit(); }) {
  // An update waits for a take or an export to end before the program quits.
  TravauxEnCours::inscrire(this, [this] {
    if (recording()) return QStringLiteral("l'enregistrement en cours");
    if (_exporting) return QStringLiteral("l'export en cours");
    return QString();
  });


  // The plugin's state replaces _state whole, including the provisional one that _start sets, so
  // recording() follows the plugin from its first tick on.
  connect(_capture.get(), &OrvaneCapture::stateStream, this, [this](const RecordingState& state) {
    _state = state;
    emit changed();
  });
  connect(_capture.get(), &OrvaneCapture::interruptionStream, this,
          [this](const RecordingInterruption& interruption) { _onInterrupted(interruption); });
  connect(_capture.get(), &OrvaneCapture::retakeMarkedStream, this, [this](microseconds) {
    ++_retakeCount;
    emit changed();
  });
  // A toggle request from the plugin is ignored until bootstrap has found permission; after that
  // it passes the same busy and export checks as the record button.
  connect(_capture.get(), &OrvaneCapture::toggleRequestedStream, this, [this] {
    if (_permitted) toggleRecording();
  });
  connect(_capture.get(), &OrvaneCapture::deviceChangeStream, this, [this] { refreshDevices(); });

  // Trim, cuts, loads and the attachment of a preview view: the take view follows them, and a
  // take that is not loaded yet loads once a view attaches.
  connect(_preview.get(), &OrvanePreviewController::changed, this, [this] {
    emit changed();
    loadPreviewIfNeeded();
  });

  if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(application, &QGuiApplication::applicationStateChanged, this,
            &RecorderScreenState::didChangeAppLifecycleState);
  }
  // Connected before _begin, which runs at once up to its first wait, so that _prepareNextTake
  // misses no change announced by bootstrap.
  connect(this, &RecorderScreenState::changed, this, &RecorderScreenState::_prepareNextTake);
  _begin();
}

RecorderScreenState::~RecorderScreenState() {
  _readiness.release();
  _countdown.cancel();
  _exportProgress.stop();
  // The preview is disconnected before it is disposed, so a change it signals while closing cannot
  // emit `changed` or start a load on a state being destroyed.
  disconnect(_preview.get(), nullptr, this, nullptr);
  _preview->dispose();
}

// The value is stored without checking it against _displays, and _start hands it to the capture
// when the next take begins.
void RecorderScreenState::setDisplayId(std::optional<qint64> id) {
  _displayId = id;
  emit changed();
}

void RecorderScreenState::setFps(int fps) {
  _fps = fps;
  emit changed();
}

void RecorderScreenState::setCaptureCursor(bool on) {
  _captureCursor = on;
  emit changed();
}

void RecorderScreenState::setCountdownSeconds(int seconds) {
  _countdownSeconds = seconds;
  emit changed();
}

void RecorderScreenState::hideNotice() {
  _notice.reset();
  emit changed();
}

void RecorderScreenState::_showError(const CaptureError& error) {
  // The code stands in when the plugin gives no message, so the banner has text to show. The
  // caller emits `changed`, once its other fields are set too.
  _error = error.message().isEmpty() ? error.code() : error.message();
}

QCoro::Task<> RecorderScreenState::_begin() {
  QPointer self = this;
  try {
    const QString shortcut = co_await _capture->retakeShortcut();
    if (self && !shortcut.isEmpty()) {
      _retakeShortcut = shortcut;
      emit changed();
    }
  } catch (const CaptureError&) {
    // The default label stays.
  }
  if (!self) co_return;
  co_await bootstrap();
}

QCoro::Task<> RecorderScreenState::bootstrap() {
  QPointer self = this;
  _loading = true;
  _error.reset();
  emit changed();

  // Answers are gathered in locals and reach the fields only after the last wait, so the views
  // never see new displays beside old sources. The optional also tells a refused permission from a
  // question that failed.
  std::optional<bool> permitted;
  QList<OrvaneDisplay> displays;
  bool displaysListed = false;
  try {
    permitted = co_await _capture->hasPermission();
    if (!self) co_return;
    if (*permitted) {
      displays = co_await _capture->listDisplays();
      if (!self) co_return;
    }
    // Set without permission too, with an empty list. It stays false only when the permission or
    // display call throws, and the catch then keeps the displays already known.
    displaysListed = true;
    const QList<OrvaneAudioSource> sources = co_await _capture->listAudioSources();
    if (!self) co_return;
    co_await _reportRecoveredTakes();
    if (!self) co_return;

    _permitted = *permitted;
    _displays = displays;
    _audioSources = sources;
    if (!_audioSourceId) _audioSourceId = preferredAudioSourceId(sources);
    // A choice made earlier survives a new listing. Otherwise the main display wins, then the
    // first: with ids 4 and 7, 7 is taken if it is main, else 4. Zero means no display was found
    // and leaves the choice unset.
    if (!_displayId) {
      qint64 chosen = 0;
      const auto main = std::find_if(displays.begin(), displays.end(), [](const auto& d) { return d.isMain; });
      if (main != displays.end()) {
        chosen = main->id;
      } else if (!displays.isEmpty()) {
        chosen = displays.first().id;
      }
      if (chosen != 0) _displayId = chosen;
    }
    _loading = false;
    emit changed();
  } catch (const CaptureError& error) {
    if (!self) co_return;
    _showError(error);
    // Capture is possible and only a list failed: the error shows in its banner, not behind the
    // permission gate, which would blame the session.
    if (permitted.value_or(false)) {
      // If listing the sources fails after two displays were found, those two are shown and the
      // former sources stay.
      _permitted = true;
      if (displaysListed) _displays = displays;
    }
    _loading = false;
    emit changed();
  }
}

QCoro::Task<> RecorderScreenState::toggleRecording() {
  QPointer self = this;
  if (_busy || _exporting) co_return;
  // Starting clears the take under review, so edits that were not exported need consent first.
  // Stopping a take never asks.
  if (!recording() && _take && _preview->isEdited() && !_exported) {
    RecorderQuestion question = RecorderQuestion::abandonEdits();
    const bool drop = co_await _asker->ask(_screen, std::move(question));
    if (!self || !drop) co_return;
    // Another start or an export may have begun while the question was shown.
    if (_busy || _exporting) co_return;
  }
  // Set before the first wait of _start or _stop, so a second press returns early. Both the normal
  // path and the rethrow below must clear it, or the record button would stay disabled.
  _busy = true;
  emit changed();
  try {
    if (recording()) {
      co_await _stop();
    } else {
      co_await _start();
    }
  } catch (...) {
    if (self) {
      _busy = false;
      emit changed();
    }
    throw;
  }
  if (!self) co_return;
  _busy = false;
  emit changed();
}

QCoro::Task<> RecorderScreenState::_start() {
  QPointer self = this;
  _error.reset();
  _notice.reset();
  _take.reset();
  _takeBytes.reset();
  _exported.reset();
  _previewPath.reset();
  _leadIn = microseconds(0);
  _retakeCount = 0;
  emit changed();
  try {
    const std::optional<QString> source = _audioEnabled ? _audioSourceId : std::nullopt;
    // The take records from here: the countdown is its lead-in, which the review trims away.
    co_await _capture->startRecording(_displayId, _fps, _captureCursor, source,
                                      std::chrono::seconds(_countdownSeconds));
  } catch (const CaptureError& error) {
    if (!self) co_return;
    _showError(error);
    // The refused take may have taken the sound and the encoder made ready.
    _readiness.forget();
    // A refused screen brings the permission gate back. A refused microphone only turns the sound
    // off, so the next start passes no source and can record in silence.
    if (error.code() == kPermissionDenied) _permitted = false;
    if (error.code() == kMicrophoneDenied) _audioEnabled = false;
    emit changed();
    co_return;
  }
  if (!self) co_return;
  // The take runs from the answer on; the plugin's first state tick may come later, and a press
  // in between must stop this take, not start another.
  if (!_state.isRecording) {
    _state = RecordingState{};
    _state.isRecording = true;
  }
  _pulse.start();
  if (_countdownSeconds > 0) _countdown.run(_countdownSeconds);
  emit changed();
}

QCoro::Task<> RecorderScreenState::_stop() {
  QPointer self = this;
  _pulse.stop();
  _countdown.cancel();
  emit changed();
  // If the count goes from 0 to 1 during the wait and the stop answers not_recording,
  // _onInterrupted has already reported the end and no error is added.
  const int interruptionsBefore = _interruptions;
  try {
    const RecordingResult result = co_await _capture->stopRecording();
    if (!self) co_return;
    // The take is held before _state is cleared and `changed` is emitted, so the views go from
    // recording straight to review.
    _holdTake(result, _fileBytes(result.videoPath));
    if (result.interruptionMessage) _notice = result.interruptionMessage;
    _state = RecordingState{};
    emit changed();
  } catch (const CaptureError& error) {
    if (!self) co_return;
    // The plugin ended the take itself meanwhile: the interruption says what happened.
    const bool raced = _interruptions != interruptionsBefore && error.code() == kNotRecording;
    if (!raced) _showError(error);
    _state = RecordingState{};
    emit changed();
    co_return;
  }
  co_await loadPreviewIfNeeded();
}

QCoro::Task<> RecorderScreenState::markRetake() {
  QPointer self = this;
  try {
    co_await _capture->markRetake();
  } catch (const CaptureError&) {
    co_return;  // no take runs
  }
  if (!self) co_return;
  ++_retakeCount;
  emit changed();
}

// Counting comes first because a _stop may be waiting and compares the count when it resumes. With
// a result the take goes to review under a notice; without one the message is shown as an error as
// well.
void RecorderScreenState::_onInterrupted(const RecordingInterruption& interruption) {
  ++_interruptions;
  _pulse.stop();
  _countdown.cancel();
  std::optional<qint64> bytes;
  if (interruption.result) bytes = _fileBytes(interruption.result->videoPath);
  _notice = interruption.message;
  if (!interruption.result) _error = interruption.message;
  _state = RecordingState{};
  if (interruption.result) _holdTake(*interruption.result, bytes);
  emit changed();
}

QCoro::Task<> RecorderScreenState::revealDiagnostics() {
  QPointer self = this;
  try {
    co_await _capture->revealDiagnostics();
  } catch (const CaptureError& error) {
    if (!self) co_return;
    _showError(error);
    emit changed();
  }
}
