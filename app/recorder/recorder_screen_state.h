#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

#include "export_choices.h"
#include "export_pages.h"
#include "export_progress.h"
#include "next_take_readiness.h"
#include "recorder_dialogs.h"
#include "recording_pulse.h"
#include "take_countdown.h"
#include "window_close_guard.h"
#include <orvane_capture/capture_error.h>
#include <orvane_capture/capture_types.h>
#include <orvane_capture/orvane_capture.h>
#include <orvane_capture/preview_controller.h>

class QWidget;

// The recorder screen's state machine: the screens and sound sources, the capture settings of the
// next take, the take that runs (countdown, live state, retake marks), interrupted and salvaged
// takes, and the review of a finished take with its proposed edit and its export. Every change
// is announced by `changed`; the views read the fields and call the operations.
//
// Owned by the screen widget it is made with (its QObject parent): that widget parents the
// dialogs, finds the navigator for the export settings page, and its window's close is held back
// while a take or an export runs. An operation that awaits stops without touching anything once the state is gone.
// The operations are coroutines that the views may start and forget: plugin errors are caught and
// shown; only failures of another kind are passed on.
class RecorderScreenState : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDefaultFps = 60;
  static constexpr int kDefaultCountdownSeconds = 5;
  static inline const QString kSystemAudioId = QStringLiteral("system-audio");

  // Subscribes to the plugin's events, asks the retake shortcut and starts listing the devices.
  // Without an asker the questions are dialogs in the screen's window.
  explicit RecorderScreenState(QWidget* screen, std::unique_ptr<RecorderAsker> asker = nullptr);
  // Cancels the subscriptions and the countdown, and disposes the take preview.
  ~RecorderScreenState() override;

  // --- What the views show.
  bool loading() const { return _loading; }
  bool permitted() const { return _permitted; }
  const std::optional<QString>& error() const { return _error; }
  const std::optional<QString>& notice() const { return _notice; }
  const QList<OrvaneDisplay>& displays() const { return _displays; }
  std::optional<qint64> displayId() const { return _displayId; }
  int fps() const { return _fps; }
  bool captureCursor() const { return _captureCursor; }
  int countdownSeconds() const { return _countdownSeconds; }
  std::optional<int> countdownLeft() const { return _countdown.left(); }
  const QList<OrvaneAudioSource>& audioSources() const { return _audioSources; }
  bool audioEnabled() const { return _audioEnabled; }
  const std::optional<QString>& audioSourceId() const { return _audioSourceId; }
  const RecordingState& state() const { return _state; }
  const std::optional<RecordingResult>& take() const { return _take; }
  std::optional<qint64> takeBytes() const { return _takeBytes; }
  // The take under review has a cursor track: its sidecar is there beside it.
  bool takeHasCursorTrack() const { return _take && _takeCursorTrack; }
  // Edited in place by the export and music screens; lives as long as the state.
  ExportChoices& exportChoices() { return _exportChoices; }
  const ExportChoices& exportChoices() const { return _exportChoices; }
  bool exporting() const { return _exporting; }
  double exportProgress() const { return _exportProgress.value(); }
  const std::optional<ExportResult>& exported() const { return _exported; }
  OrvanePreviewController& preview() { return *_preview; }
  OrvaneCapture& capture() { return *_capture; }
  int retakeCount() const { return _retakeCount; }
  const QString& retakeShortcut() const { return _retakeShortcut; }
  // The lead-in trimmed away from the take under review; zero when none was.
  std::chrono::microseconds leadIn() const { return _leadIn; }
  bool busy() const { return _busy; }
  // The recording dot's pulse: 0 at rest (full dot), 1 at the faintest point; see pulseChanged.
  double pulse() const { return _pulse.value(); }

  // --- Derived, for the views.
  // A take runs: the plugin says so, or its countdown shows.
  bool recording() const { return _state.isRecording || _countdown.left().has_value(); }
  // The record button's action is allowed.
  bool canToggleRecording() const { return !_busy && !_exporting; }
  // The take under review has been edited so that nothing is left to export.
  bool nothingKept() const;
  // The export button's action is allowed.
  bool canExport() const { return _take.has_value() && !_exporting && !nothingKept(); }
  // What "Monter cette vidéo" hands to the editor: the exported video, or else the take with its
  // sidecar. None without a take or while an export runs.
  struct EditorOpening {
    QStringList videos;
    QHash<QString, QString> metadata;  // video -> its sidecar
  };
  std::optional<EditorOpening> editorOpening() const;
  // The length of the export: the kept passages when edited, else the whole take.
  std::chrono::microseconds exportDuration() const;

  // --- The capture settings panel.
  void setDisplayId(std::optional<qint64> id);
  void setFps(int fps);
  void setCaptureCursor(bool on);
  void setCountdownSeconds(int seconds);
  // The notice's close button.
  void hideNotice();

  // --- Operations of the recorder.
  // Lists permission, screens, sources and salvaged takes; also the permission gate's retry.
  QCoro::Task<> bootstrap();
  // Lists screens and sources again, keeping the choices that still exist; nothing while recording.
  QCoro::Task<> refreshDevices();
  QCoro::Task<> setAudioEnabled(bool on);
  QCoro::Task<> selectAudioSource(std::optional<QString> id);
  // The record button and the global start/stop shortcut.
  QCoro::Task<> toggleRecording();
  // The live readout's retake button.
  QCoro::Task<> markRetake();
  // "Ouvrir une vidéo existante".
  QCoro::Task<> openExistingVideo();
  QCoro::Task<> reveal(QString path);
  QCoro::Task<> revealDiagnostics();
  // "resumed" is the application becoming active again.
  void didChangeAppLifecycleState(Qt::ApplicationState state);
  // Asked before the window closes: true lets it close. During a take it asks, then stops and
  // keeps the take; during an export it asks, then cancels the export and waits for its end.
  QCoro::Task<bool> didRequestAppExit();

  // --- Review and export of the take.
  // Loads the take into the preview once and proposes the edit; also runs at every change of the
  // preview controller, which makes it retry once a preview view attaches.
  QCoro::Task<> loadPreviewIfNeeded();
  // The export summary's "Exporter" and the export settings page's answer.
  QCoro::Task<> exportTake();
  // The export summary's "Annuler": the running export then ends without an error.
  QCoro::Task<> cancelExport();
  // The export summary's "Réglages": the export settings page on the navigator; exports on its
  // "Exporter".
  QCoro::Task<> openExportSettings();
  // The own-file music choice handed to the export settings page.
  QCoro::Task<> pickMusic();
  // "Retour aux réglages" and the exported card's "Terminé".
  QCoro::Task<> dismissTake();

  // Among the available sources: the first default one, else the first that is not the system
  // sound, else the first.
  static std::optional<QString> preferredAudioSourceId(const QList<OrvaneAudioSource>& sources);

  static inline const QString kMicrophoneRefused =
      QStringLiteral("Accès au micro refusé. Autorisez Orvane dans les paramètres du système.");
  static inline const QString kRevealMissing = QStringLiteral("Fichier introuvable : il a peut-être été déplacé.");
  static inline const QString kImportedNotice = QStringLiteral(
      "Vidéo importée. Elle n'a pas de trace du curseur : le format 9:16 recadrera au centre et les anneaux de "
      "clic n'ont rien à rejouer.");
  static inline const QString kRecoveredSuffix =
      QStringLiteral(" prises interrompues ont été récupérées et sont lisibles dans votre dossier Orvane.");
  static inline const QString kNothingKept =
      QStringLiteral("Tous les passages ont été retirés : il ne reste rien à exporter.");

 signals:
  // Any field changed, or the preview controller's trim, cuts or loaded take: the views update.
  void changed();
  // Only the pulse moved: the recording dot repaints.
  void pulseChanged(double value);
  // A running export has ended, however it ended.
  void exportEnded();

 private:
  QCoro::Task<> _begin();
  QCoro::Task<> _setAudioEnabledUnsafe(bool on);
  QCoro::Task<> _start();
  QCoro::Task<> _stop();
  void _onInterrupted(const RecordingInterruption& interruption);
  QCoro::Task<> _reportRecoveredTakes();
  // Puts the take under review, with its size and whether its sidecar is there.
  void _holdTake(const RecordingResult& take, std::optional<qint64> bytes);
  // The file's length; none when it cannot be read.
  static std::optional<qint64> _fileBytes(const QString& path);
  QCoro::Task<> _pausePreview();
  // Resumes at the next change, or when the state goes away.
  QCoro::Task<> _nextChange();
  void _showError(const CaptureError& error);
  // Has the plugin keep the speakers' sound and the video encoder open while a take may start with
  // them, so that the take starts at the press; lets them go otherwise.
  void _prepareNextTake();

  QPointer<QWidget> _screen;
  std::unique_ptr<RecorderAsker> _asker;
  std::unique_ptr<OrvaneCapture> _capture;
  std::unique_ptr<OrvanePreviewController> _preview;
  RecordingPulse _pulse;
  TakeCountdown _countdown;

  bool _loading = true;
  bool _permitted = false;
  std::optional<QString> _error;
  std::optional<QString> _notice;
  QList<OrvaneDisplay> _displays;
  std::optional<qint64> _displayId;
  int _fps = kDefaultFps;
  bool _captureCursor = true;
  int _countdownSeconds = kDefaultCountdownSeconds;
  QList<OrvaneAudioSource> _audioSources;
  bool _audioEnabled = false;
  std::optional<QString> _audioSourceId;
  RecordingState _state;
  std::optional<RecordingResult> _take;
  std::optional<qint64> _takeBytes;
  bool _takeCursorTrack = false;
  ExportChoices _exportChoices;
  bool _exporting = false;
  ExportProgress _exportProgress;
  std::optional<ExportResult> _exported;
  std::optional<QString> _previewPath;
  int _retakeCount = 0;
  QString _retakeShortcut = QStringLiteral("Ctrl+Alt+R");
  std::chrono::microseconds _leadIn{0};
  bool _busy = false;
  NextTakeReadiness _readiness{_capture.get()};
  // Interruptions heard so far: a stop that fails with "not_recording" after one is no error.
  int _interruptions = 0;
  // Declared after the client and the choices, which the pages hold: they go first.
  ExportPages _exportPages;
  // The screen's window waits for didRequestAppExit while a take or an export runs.
  WindowCloseGuard _closeGuard;
};
