/*
 * Builds typed records out of the plugin's maps and formats some of their values as labels. Each
 * fromMap wraps its map in a MapReader named after the record, then reads key by key: require()
 * turns an empty read into an exception, while value_or() supplies a default. A value of the wrong
 * kind throws either way, so a default does not cover a bad type. The first failure ends the read,
 * and no half-filled record reaches the caller.
 */
#include "capture_types.h"

#include <QStringList>
#include <cmath>

#include "channel_values.h"

using channel_values::MapReader;
using orvane::engine::EncodableMap;
using std::chrono::microseconds;

namespace {

// A decimal with a comma for the point.
QString decimal(double value, int decimals) { return QString::number(value, 'f', decimals).replace(u'.', u','); }

}  // namespace

RecordingResult RecordingResult::fromMap(const EncodableMap& map) {
  const MapReader read(map, "RecordingResult");
  RecordingResult result;
  result.videoPath = read.require(read.text("videoPath"), "videoPath");
  result.metadataPath = read.require(read.text("metadataPath"), "metadataPath");
  result.duration = read.require(read.duration("durationSeconds"), "durationSeconds");
  result.frameCount = read.require(read.integer("frameCount"), "frameCount");
  // Required but not stored: a map without this count is rejected all the same.
  read.require(read.integer("droppedCount"), "droppedCount");
  result.width = read.require(read.int32("width"), "width");
  result.height = read.require(read.int32("height"), "height");
  result.hasAudio = read.boolean("hasAudio").value_or(false);
  // Both interruption texts stay optional, so a missing one remains distinct from an empty one.
  result.interruptionCode = read.text("interruptionCode");
  result.interruptionMessage = read.text("interruptionMessage");
  result.recovered = read.boolean("recovered").value_or(false);
  return result;
}

double RecordingState::effectiveFps() const {
  // The cast truncates: 90 frames over 1,500,900 µs count as 1,500 ms, which gives 60 fps. At 999
  // µs the result is 0 ms, and the test below keeps that from dividing by zero.
  const auto wholeMilliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
  const double seconds = static_cast<double>(wholeMilliseconds) / 1000.0;
  return seconds > 0 ? static_cast<double>(frameCount) / seconds : 0;
}

RecordingState RecordingState::fromMap(const EncodableMap& map) {
  const MapReader read(map, "RecordingState");
  RecordingState state;
  state.isRecording = read.boolean("isRecording").value_or(false);
  state.elapsed = read.duration("elapsedSeconds").value_or(microseconds(0));
  state.frameCount = read.integer("frameCount").value_or(0);
  state.droppedCount = read.integer("droppedCount").value_or(0);
  // A missing level becomes -1, since 0 would read as a silent peak.
  state.audioLevel = read.number("audioLevel").value_or(-1);
  return state;
}

RecordingInterruption RecordingInterruption::fromMap(const EncodableMap& map) {
  const MapReader read(map, "RecordingInterruption");
  RecordingInterruption interruption;
  // Only the presence of the code is checked; the record keeps the message alone.
  read.require(read.text("code"), "code");
  interruption.message = read.require(read.text("message"), "message");
  // An absent take leaves `result` unset, but one that is present and incomplete makes the whole
  // interruption throw.
  if (const EncodableMap* result = read.map("result")) interruption.result = RecordingResult::fromMap(*result);
  return interruption;
}

ExportResult ExportResult::fromMap(const EncodableMap& map) {
  const MapReader read(map, "ExportResult");
  ExportResult result;
  result.videoPath = read.require(read.text("videoPath"), "videoPath");
  result.duration = read.require(read.duration("durationSeconds"), "durationSeconds");
  result.width = read.require(read.int32("width"), "width");
  result.height = read.require(read.int32("height"), "height");
  return result;
}

QString OrvaneExportEstimate::formatBytes(qint64 bytes) {
  // Zero is also the default of an estimate whose map gave no size, so that shows as a dash.
  if (bytes < 1) return QStringLiteral("-");
  // Adding 500 rounds to the nearest thousand: 1,499 bytes give "1 ko" and 1,500 give "2 ko".
  if (bytes < 1'000'000) return QString::number((bytes + 500) / 1000) + QStringLiteral(" ko");
  if (bytes >= 1'000'000'000) return decimal(static_cast<double>(bytes) / 1e9, 2) + QStringLiteral(" Go");
  const double megabytes = static_cast<double>(bytes) / 1e6;
  // One decimal below 100 and none from there on: 12,340,000 bytes give "12,3 Mo" and 250,000,000
  // give "250 Mo".
  return decimal(megabytes, megabytes < 100 ? 1 : 0) + QStringLiteral(" Mo");
}

QString OrvaneExportEstimate::bitrateLabel() const {
  // Sound counts in the total: 9,300,000 and 192,000 bits per second make 9.492, shown as "9,5
  // Mbit/s".
  const double megabits = static_cast<double>(videoBitrate + audioBitrate) / 1e6;
  return decimal(megabits, megabits < 10 ? 1 : 0) + QStringLiteral(" Mbit/s");
}

QString OrvaneExportEstimate::shape() const {
  return QString::number(width) + QStringLiteral(" × ") + QString::number(height);
}

OrvaneExportEstimate OrvaneExportEstimate::fromMap(const EncodableMap& map) {
  const MapReader read(map, "OrvaneExportEstimate");
  OrvaneExportEstimate estimate;
  estimate.width = read.require(read.int32("width"), "width");
  estimate.height = read.require(read.int32("height"), "height");
  estimate.duration = read.duration("durationSeconds").value_or(microseconds(0));
  estimate.videoBitrate = read.integer("videoBitrate").value_or(0);
  estimate.audioBitrate = read.integer("audioBitrate").value_or(0);
  estimate.bytes = read.wholeNumber("bytes").value_or(0);
  estimate.isCopy = read.boolean("isCopy").value_or(false);
  return estimate;
}

OrvaneMarker OrvaneMarker::fromMap(const EncodableMap& map) {
  const MapReader read(map, "OrvaneMarker");
  OrvaneMarker marker;
  marker.time = read.require(read.duration("t"), "t");
  // A marker without a kind is rejected, though the kind itself is not kept.
  read.require(read.text("kind"), "kind");
  return marker;
}

EncodableMap OrvaneSegment::toMap() const {
  // Times go out as fractional seconds, so 1,500,000 µs become 1.5.
  return {{"startSeconds", channel_values::seconds(start)}, {"endSeconds", channel_values::seconds(end)}};
}

// lround takes halves away from zero: 1,707 logical pixels at a scale of 1.5 are 2560.5 and give
// 2,561.
int OrvaneDisplay::pixelWidth() const { return static_cast<int>(std::lround(width * scaleFactor)); }

int OrvaneDisplay::pixelHeight() const { return static_cast<int>(std::lround(height * scaleFactor)); }

QString OrvaneDisplay::toString() const {
  // One arg() call with three texts substitutes them in a single pass, so a screen name that
  // contains "%2" is left as it is.
  return QStringLiteral("%1 (%2×%3)").arg(name, QString::number(pixelWidth()), QString::number(pixelHeight()));
}

OrvaneDisplay OrvaneDisplay::fromMap(const EncodableMap& map) {
  const MapReader read(map, "OrvaneDisplay");
  OrvaneDisplay display;
  display.id = read.require(read.integer("id"), "id");
  display.width = read.require(read.int32("width"), "width");
  display.height = read.require(read.int32("height"), "height");
  display.scaleFactor = read.require(read.number("scaleFactor"), "scaleFactor");
  display.isMain = read.require(read.boolean("isMain"), "isMain");
  display.name = read.require(read.text("name"), "name");
  return display;
}

QString OrvaneAudioSource::connectionDescription() const {
  QStringList parts;
  // Skipping empty labels keeps a stray separator out: a lone "USB-C" comes back without a dot.
  for (const QString& label : {connectionLabel, formatLabel}) {
    if (!label.isEmpty()) parts.append(label);
  }
  return parts.join(QStringLiteral(" · "));
}

OrvaneAudioSource OrvaneAudioSource::fromMap(const EncodableMap& map) {
  const MapReader read(map, "OrvaneAudioSource");
  OrvaneAudioSource source;
  source.id = read.require(read.text("id"), "id");
  source.name = read.require(read.text("name"), "name");
  source.isSystemAudio = read.require(read.boolean("isSystemAudio"), "isSystemAudio");
  source.isDefault = read.require(read.boolean("isDefault"), "isDefault");
  // A source counts as available unless the map says otherwise.
  source.isAvailable = read.boolean("isAvailable").value_or(true);
  source.unavailableReason = read.text("unavailableReason").value_or(QString());
  // An identifier that is not in the table becomes `unknown` instead of failing the whole source;
  // the connector below works the same way.
  source.transport = OrvaneAudioTransport::fromId(read.text("transport"));
  source.connector = OrvaneAudioConnector::fromId(read.text("connector"));
  source.connectionLabel = read.text("connectionLabel").value_or(QString());
  source.formatLabel = read.text("formatLabel").value_or(QString());
  return source;
}
