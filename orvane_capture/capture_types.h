#pragma once

#include <QString>
#include <chrono>
#include <optional>

#include <engine/encodable_value.h>
#include "capture_choices.h"

// The records the capture client builds from the plugin's maps. Durations are whole
// microseconds. A `fromMap` whose required key is missing or of the wrong kind, or whose optional
// key holds a value of the wrong kind, throws a malformed-answer CaptureError.

// A finished, salvaged or opened take.
struct RecordingResult {
  QString videoPath;
  QString metadataPath;
  std::chrono::microseconds duration{0};
  qint64 frameCount = 0;
  int width = 0;
  int height = 0;
  bool hasAudio = false;
  std::optional<QString> interruptionCode;
  std::optional<QString> interruptionMessage;
  bool recovered = false;

  static RecordingResult fromMap(const orvane::engine::EncodableMap& map);
  bool operator==(const RecordingResult&) const = default;
};

// One "state" event.
struct RecordingState {
  bool isRecording = false;
  std::chrono::microseconds elapsed{0};
  qint64 frameCount = 0;
  qint64 droppedCount = 0;
  double audioLevel = -1;  // linear peak 0..1, -1 while no sound is captured

  // Frames per second over the elapsed whole milliseconds; 0 before a millisecond has passed.
  double effectiveFps() const;

  static RecordingState fromMap(const orvane::engine::EncodableMap& map);
  bool operator==(const RecordingState&) const = default;
};

// One "interrupted" event: the take ended without a stop.
struct RecordingInterruption {
  QString message;
  std::optional<RecordingResult> result;  // the take, when a file was kept

  static RecordingInterruption fromMap(const orvane::engine::EncodableMap& map);
  bool operator==(const RecordingInterruption&) const = default;
};

struct ExportResult {
  QString videoPath;
  std::chrono::microseconds duration{0};
  int width = 0;
  int height = 0;

  static ExportResult fromMap(const orvane::engine::EncodableMap& map);
  bool operator==(const ExportResult&) const = default;
};

struct OrvaneExportEstimate {
  int width = 0;
  int height = 0;
  std::chrono::microseconds duration{0};
  qint64 videoBitrate = 0;  // bits per second
  qint64 audioBitrate = 0;
  qint64 bytes = 0;
  bool isCopy = false;

  // "-" below one byte, then "ko", "Mo" and "Go" of 1000 with a decimal comma: "99,9 Mo".
  static QString formatBytes(qint64 bytes);
  QString sizeLabel() const { return formatBytes(bytes); }
  // The total rate in Mbit/s, one decimal below 10: "9,5 Mbit/s", "12 Mbit/s".
  QString bitrateLabel() const;
  // "1920 × 1080".
  QString shape() const;

  static OrvaneExportEstimate fromMap(const orvane::engine::EncodableMap& map);
  bool operator==(const OrvaneExportEstimate&) const = default;
};

// One retake marker of a take.
struct OrvaneMarker {
  std::chrono::microseconds time{0};

  static OrvaneMarker fromMap(const orvane::engine::EncodableMap& map);
  bool operator==(const OrvaneMarker&) const = default;
};

// A span of a take: a cut of the preview or a kept passage of an export. The start is not
// checked to lie before the end.
struct OrvaneSegment {
  std::chrono::microseconds start{0};
  std::chrono::microseconds end{0};

  std::chrono::microseconds duration() const { return end - start; }
  // {"startSeconds", "endSeconds"}, in that order.
  orvane::engine::EncodableMap toMap() const;
  bool operator==(const OrvaneSegment&) const = default;
};

// One screen; width and height are logical pixels.
struct OrvaneDisplay {
  qint64 id = 0;
  int width = 0;
  int height = 0;
  double scaleFactor = 1;
  bool isMain = false;
  QString name;

  int pixelWidth() const;
  int pixelHeight() const;
  // "Écran principal : DELL (3840×2160)".
  QString toString() const;

  static OrvaneDisplay fromMap(const orvane::engine::EncodableMap& map);
  bool operator==(const OrvaneDisplay&) const = default;
};

// One sound source; "system-audio" is the sound that the speakers play.
struct OrvaneAudioSource {
  QString id;
  QString name;
  bool isSystemAudio = false;
  bool isDefault = false;
  bool isAvailable = true;
  QString unavailableReason;
  OrvaneAudioTransport transport = OrvaneAudioTransport::unknown;
  OrvaneAudioConnector connector = OrvaneAudioConnector::unknown;
  QString connectionLabel;
  QString formatLabel;

  // The non-empty ones of the connection and format labels, joined with " · ".
  QString connectionDescription() const;

  static OrvaneAudioSource fromMap(const orvane::engine::EncodableMap& map);
  bool operator==(const OrvaneAudioSource&) const = default;
};
