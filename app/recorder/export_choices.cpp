/*
 * Turns one set of export choices into two forms: a text that identifies them together with the
 * segments, and the options object handed to the capture. The estimate and the export take their
 * arguments from the same choices in the same way, so an estimate describes the export that would
 * follow.
 */
#include "export_choices.h"

#include <QStringList>

namespace {

QString flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }

// Cuts off the part below a millisecond: 1,999 µs gives "1".
QString milliseconds(std::chrono::microseconds value) {
  return QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(value).count());
}

}  // namespace

// Equal choices give equal texts, within the rounding used: zooms of 1.001 and 1.004 both become
// "1.00". A choice not listed here can change without changing the text.
QString ExportChoices::signature(const QList<OrvaneSegment>& segments) const {
  QStringList items{format.id(),
                    fixed(zoom, 2),
                    flag(clickEffect),
                    resolution.id(),
                    quality.id(),
                    flag(includeAudio),
                    fixed(audioGainDb, 1),
                    flag(denoise),
                    audioStyle.id(),
                    musicPath.value_or(QString()),
                    fixed(musicVolume, 2),
                    milliseconds(musicTrimStart),
                    milliseconds(musicTrimEnd),
                    flag(musicLoop),
                    milliseconds(musicFadeIn),
                    milliseconds(musicFadeOut)};
  for (const OrvaneSegment& segment : segments) {
    // A segment from 1,500,000 to 4,000,000 µs adds "1500-4000". Their order counts: the same
    // segments in another order give another text.
    items.append(milliseconds(segment.start) + QLatin1Char('-') + milliseconds(segment.end));
  }
  return items.join(QLatin1Char('|'));
}

// Zoom, click effect and quality are not carried here; both functions below pass them as separate
// arguments.
OrvaneExportOptions ExportChoices::options(const QList<OrvaneSegment>& segments) const {
  OrvaneExportOptions options;
  options.format = format;
  options.resolution = resolution;
  options.includeAudio = includeAudio;
  options.audioGainDb = audioGainDb;
  options.denoise = denoise;
  options.audioStyle = audioStyle;
  options.segments = segments;
  options.musicPath = musicPath;
  options.musicVolume = musicVolume;
  options.musicTrimStart = musicTrimStart;
  options.musicTrimEnd = musicTrimEnd;
  options.musicLoop = musicLoop;
  options.musicFadeIn = musicFadeIn;
  options.musicFadeOut = musicFadeOut;
  return options;
}

QCoro::Task<OrvaneExportEstimate> estimateExport(OrvaneCapture& capture, QString videoPath, QString metadataPath,
                                                 const ExportChoices& settings, QList<OrvaneSegment> segments) {
  return capture.estimateExport(std::move(videoPath), std::move(metadataPath), settings.clickEffect, settings.quality,
                                settings.zoom, settings.options(segments));
}

// Must stay in step with estimateExport: a value passed in only one of them would make the
// estimate and the result differ.
QCoro::Task<ExportResult> exportTake(OrvaneCapture& capture, QString videoPath, QString metadataPath,
                                     const ExportChoices& settings, QList<OrvaneSegment> segments) {
  return capture.exportTake(std::move(videoPath), std::move(metadataPath), settings.clickEffect, settings.quality,
                            settings.zoom, settings.options(segments));
}
