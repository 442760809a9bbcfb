#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

#include <orvane_capture/capture_choices.h>
#include <orvane_capture/capture_types.h>
#include <orvane_capture/orvane_capture.h>

// Every choice that shapes the export of a take. The recorder screen owns one for its whole life;
// the export and music screens change it in place, so choices carry over from take to take.
struct ExportChoices {
  OrvaneOutputFormat format = OrvaneOutputFormat::native;
  double zoom = 1.5;
  bool clickEffect = true;
  OrvaneResolution resolution = OrvaneResolution::native;
  OrvaneQuality quality = OrvaneQuality::compact;
  bool includeAudio = true;
  double audioGainDb = 0;
  bool denoise = false;
  OrvaneAudioStyle audioStyle = OrvaneAudioStyle::none;
  std::optional<QString> musicPath;
  QString musicName;  // shown only, never sent
  double musicVolume = 0.25;
  std::chrono::microseconds musicDuration{0};  // shown only, never sent
  std::chrono::microseconds musicTrimStart{0};
  std::chrono::microseconds musicTrimEnd{0};
  bool musicLoop = true;
  std::chrono::microseconds musicFadeIn{800'000};
  std::chrono::microseconds musicFadeOut{1'500'000};

  // How long the chosen passage of the music lasts: its trim, or the whole piece when untrimmed.
  std::chrono::microseconds musicPlayedLength() const {
    return musicTrimEnd > musicTrimStart ? musicTrimEnd - musicTrimStart : musicDuration;
  }

  // One text that changes exactly when an estimate of these settings and segments must be asked
  // again: milliseconds and fixed decimals, so sub-millisecond moves do not count.
  QString signature(const QList<OrvaneSegment>& segments) const;

  // The choices the client's export and estimate take besides click effect, quality and zoom.
  OrvaneExportOptions options(const QList<OrvaneSegment>& segments) const;
};

// The client's calls with every field of the settings.
QCoro::Task<OrvaneExportEstimate> estimateExport(OrvaneCapture& capture, QString videoPath, QString metadataPath,
                                                 const ExportChoices& settings, QList<OrvaneSegment> segments);
QCoro::Task<ExportResult> exportTake(OrvaneCapture& capture, QString videoPath, QString metadataPath,
                                     const ExportChoices& settings, QList<OrvaneSegment> segments);
