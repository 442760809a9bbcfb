#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

#include <engine/encodable_value.h>
#include "capture_choices.h"
#include "capture_error.h"
#include "capture_types.h"

// The export choices besides the five that every export names, with an export's defaults.
struct OrvaneExportOptions {
  OrvaneOutputFormat format = OrvaneOutputFormat::native;
  OrvaneResolution resolution = OrvaneResolution::native;
  // A landscape export then shows a window of the zoom's fraction of the picture that follows the
  // cursor; the recorder's own exports leave it off, so their zoom counts in vertical only.
  bool followCursor = false;
  bool includeAudio = true;
  double audioGainDb = 0;
  bool denoise = false;
  OrvaneAudioStyle audioStyle = OrvaneAudioStyle::none;
  QList<OrvaneSegment> segments;  // the kept passages; empty keeps the whole take
  std::optional<QString> musicPath;
  double musicVolume = 0.25;
  std::chrono::microseconds musicTrimStart{0};
  std::chrono::microseconds musicTrimEnd{0};
  bool musicLoop = true;
  std::chrono::microseconds musicFadeIn{800'000};
  std::chrono::microseconds musicFadeOut{1'500'000};
};

// The application's typed client of the capture plugin. Every call fails with a CaptureError: a
// plugin error carries the plugin's code and message unchanged. The six streams are signals fed
// by the one subscription that all instances share (CaptureChannels); an instance's first
// connected stream signal makes that subscription when none exists yet.
class OrvaneCapture : public QObject {
  Q_OBJECT

 public:
  explicit OrvaneCapture(QObject* parent = nullptr);
  ~OrvaneCapture() override;

  QCoro::Task<bool> hasPermission();
  QCoro::Task<bool> hasMicrophonePermission();
  QCoro::Task<bool> requestMicrophonePermission();
  QCoro::Task<> openMicrophoneSettings();
  QCoro::Task<QList<OrvaneDisplay>> listDisplays();
  QCoro::Task<QList<OrvaneAudioSource>> listAudioSources();
  // Opens the sound of the next take ahead of its start, so that the take starts at once; none
  // lets it go.
  QCoro::Task<> prepareSound(std::optional<QString> audioSourceId);
  // Opens the video encoder of the next take ahead of its start, for that display (the plugin's first
  // without) and rate; a rate of 0 lets it go.
  QCoro::Task<> prepareVideo(std::optional<qint64> displayId, int fps);
  // Answers the take's video path. No display names the plugin's first; no source records silence.
  QCoro::Task<QString> startRecording(std::optional<qint64> displayId, int fps, bool captureCursor,
                                      std::optional<QString> audioSourceId, std::chrono::microseconds leadIn);
  QCoro::Task<RecordingResult> stopRecording();
  QCoro::Task<std::chrono::microseconds> markRetake();
  QCoro::Task<QString> retakeShortcut();
  QCoro::Task<QList<RecordingResult>> recoverPending();
  QCoro::Task<QList<OrvaneMarker>> readMarkers(QString metadataPath);
  QCoro::Task<std::chrono::microseconds> detectLeadingSilence(std::optional<QString> videoPath,
                                                              std::optional<QString> metadataPath);
  // Nothing when the user cancelled the dialog.
  QCoro::Task<std::optional<RecordingResult>> openVideoFile();
  QCoro::Task<OrvaneExportEstimate> estimateExport(QString videoPath, QString metadataPath, bool clickEffect,
                                                   OrvaneQuality quality, double zoom, OrvaneExportOptions options);
  // Without an output path the plugin names the file after the take.
  QCoro::Task<ExportResult> exportTake(QString videoPath, QString metadataPath, bool clickEffect, OrvaneQuality quality,
                                       double zoom, OrvaneExportOptions options = {},
                                       std::optional<QString> outputPath = std::nullopt);
  QCoro::Task<> cancelExport();
  // Nothing when the user cancelled the dialog.
  QCoro::Task<std::optional<QString>> pickMusicFile();
  QCoro::Task<std::chrono::microseconds> audioFileDuration(QString path);
  QCoro::Task<> previewMusic(QString path);
  QCoro::Task<> stopMusicPreview();
  QCoro::Task<> revealInFinder(QString path);
  // Answers the diagnostics log's path.
  QCoro::Task<QString> revealDiagnostics();
  QCoro::Task<bool> isWindowMaximised();
  // Answers the window's new state.
  QCoro::Task<bool> toggleWindowMaximised();

  // The 21 keys of "exportTake" and "estimateExport", in their order; none is sent as none.
  static orvane::engine::EncodableMap exportArguments(const QString& videoPath, const QString& metadataPath,
                                                      bool clickEffect, OrvaneQuality quality, double zoom,
                                                      const OrvaneExportOptions& options,
                                                      const std::optional<QString>& outputPath);

 signals:
  void stateStream(const RecordingState& state);
  void interruptionStream(const RecordingInterruption& interruption);
  void retakeMarkedStream(std::chrono::microseconds time);
  void exportProgressStream(double fraction);
  void deviceChangeStream();
  void toggleRequestedStream();
  // A malformed event of kind `event` ("state", "interrupted"...) is an error of that stream
  // only, and the stream goes on; an error that the plugin sends on the channel comes with an
  // empty `event` and concerns every stream.
  void streamError(const QString& event, const CaptureError& error);

 protected:
  void connectNotify(const QMetaMethod& signal) override;

 private:
  void _onEvent(const orvane::engine::EncodableValue& event);

  int _receiver = 0;
};
