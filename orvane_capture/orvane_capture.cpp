/*
 * Turns method calls into named requests on the plugin's capture channel, and the plugin's events
 * into Qt signals. A request goes through one of the callFor helpers, which differ in how they
 * read the answer and in what they make of an empty one; all of them rest on call(), where an
 * error response becomes a CaptureError that reaches whoever awaits the task. Events travel the
 * other way: the constructor registers a receiver, connecting a stream signal starts the shared
 * subscription, and _onEvent picks the signal by the event's kind. The destructor takes the
 * receiver out again.
 */
#include "orvane_capture.h"

#include <QMetaMethod>

#include "capture_channels.h"
#include "channel_values.h"
#include "method_call_task.h"

using orvane::engine::EncodableList;
using orvane::engine::EncodableMap;
using orvane::engine::EncodableValue;
using orvane::engine::MethodError;
using orvane::engine::MethodResponse;
using std::chrono::microseconds;
namespace values = channel_values;

namespace {

// The answer of a call of the capture channel; anything but a success fails.
QCoro::Task<EncodableValue> call(const char* method, EncodableValue arguments) {
  // The channel and method are named strings, not converted inside the awaited call: g++ 12 destroys
  // temporaries of a co_await too early.
  std::string channel = kCaptureChannel;
  // Passed on as a copy, unlike the channel, because the error below still needs it after the
  // await.
  std::string name = method;
  const MethodResponse response =
      co_await invokeMethod(CaptureChannels::messenger(), std::move(channel), name, std::move(arguments));
  if (!response.ok()) throw CaptureError::fromResponse(response, QString::fromStdString(name));
  co_return response.value();
}

// Not a coroutine: the empty arguments are made outside any co_await.
QCoro::Task<EncodableValue> call(const char* method) { return call(method, EncodableValue()); }

// Names the value being read, for the readers' error messages: "markRetake" gives the answer of
// "markRetake".
QString answerOf(const char* method) { return QStringLiteral("the answer of \"%1\"").arg(QLatin1String(method)); }

// An empty answer counts as false. As in the other helpers, the method is kept as a bare pointer
// and read again after the await, so it must stay valid until the answer is in; the callers pass
// string literals.
QCoro::Task<bool> callForBool(const char* method) {
  const EncodableValue answer = co_await call(method);
  co_return values::readBool(&answer, answerOf(method)).value_or(false);
}

// An empty answer counts as zero, so a caller cannot tell it from a real duration of 0. The
// arguments are taken by value so that they live in the coroutine and not in the caller's
// expression.
QCoro::Task<microseconds> callForDuration(const char* method, EncodableValue arguments = {}) {
  const EncodableValue answer = co_await call(method, std::move(arguments));
  co_return values::readDuration(&answer, answerOf(method)).value_or(microseconds(0));
}

// Here an empty answer is an error, raised by values::required, where the two helpers above fall
// back to a default. Use it only for methods that must answer with text.
QCoro::Task<QString> callForRequiredText(const char* method, EncodableValue arguments = {}) {
  const EncodableValue answer = co_await call(method, std::move(arguments));
  co_return values::required(values::readText(&answer, answerOf(method)), answerOf(method));
}

// The answer is dropped, but the await still matters: it passes a failed call on to the caller.
QCoro::Task<> callForNothing(const char* method, EncodableValue arguments = {}) {
  co_await call(method, std::move(arguments));
}

// Works for any type with a static fromMap that takes the map. readMap gives a pointer to a map
// inside the answer, so the answer is held in a local until the record has been built from it.
template <typename Record>
QCoro::Task<Record> callForRecord(const char* method, EncodableValue arguments = {}) {
  const EncodableValue answer = co_await call(method, std::move(arguments));
  co_return Record::fromMap(values::required(values::readMap(&answer, answerOf(method)), answerOf(method)));
}

template <typename Record>
QCoro::Task<QList<Record>> callForRecords(const char* method, EncodableValue arguments = {}) {
  const EncodableValue answer = co_await call(method, std::move(arguments));
  co_return values::readRecords<Record>(answer, answerOf(method));
}

}  // namespace

OrvaneCapture::OrvaneCapture(QObject* parent) : QObject(parent) {
  // Registering does not start the subscription by itself; connectNotify does that. The number
  // kept in _receiver is what the destructor needs to undo the registration.
  _receiver = CaptureChannels::addReceiver(
      {.on_event = [this](const EncodableValue& event) { _onEvent(event); },
       .on_error =
           [this](const MethodError& error) {
             emit streamError(QString(), CaptureError(CaptureError::Kind::plugin, values::toQString(error.code),
                                                      values::toQString(error.message)));
           }});
}

// Both callbacks hold a bare pointer to this object, so they must be gone before it is: an event
// delivered later would call into a destroyed object.
OrvaneCapture::~OrvaneCapture() { CaptureChannels::removeReceiver(_receiver); }

// Qt calls this for each connection to a signal of this object. streamError is left out of the
// table, so connecting it alone does not start the subscription; a new stream signal has to be
// added here, or its listeners may wait for events nobody asked for. listen() runs again with
// every further connection and so must tolerate repeated calls.
void OrvaneCapture::connectNotify(const QMetaMethod& signal) {
  static const QMetaMethod streams[] = {
      QMetaMethod::fromSignal(&OrvaneCapture::stateStream),
      QMetaMethod::fromSignal(&OrvaneCapture::interruptionStream),
      QMetaMethod::fromSignal(&OrvaneCapture::retakeMarkedStream),
      QMetaMethod::fromSignal(&OrvaneCapture::exportProgressStream),
      QMetaMethod::fromSignal(&OrvaneCapture::deviceChangeStream),
      QMetaMethod::fromSignal(&OrvaneCapture::toggleRequestedStream),
  };
  for (const QMetaMethod& stream : streams) {
    if (signal == stream) CaptureChannels::listen();
  }
}

// An event that is not a map, or has no text under "event", is dropped without a signal, as there
// is no kind to report an error for. An unknown kind passes through all the branches and is
// ignored too. For a known kind, a missing or ill-typed field ends in the catch below, which
// reports it under that kind. For example, "retakeMarked" without "seconds" emits streamError and
// no retakeMarkedStream.
void OrvaneCapture::_onEvent(const EncodableValue& event) {
  const auto* map = event.GetIf<EncodableMap>();
  const auto* kindValue = map != nullptr ? map->Find("event") : nullptr;
  const auto* kindText = kindValue != nullptr ? kindValue->GetIf<std::string>() : nullptr;
  if (kindText == nullptr) return;
  const std::string& kind = *kindText;
  const QString what = QStringLiteral("the event \"%1\"").arg(values::toQString(kind));
  // Each event is read first and emitted after, so that no listener's failure reads as the event's.
  try {
    if (kind == "state") {
      const auto state = RecordingState::fromMap(*map);
      emit stateStream(state);
    } else if (kind == "interrupted") {
      const auto interruption = RecordingInterruption::fromMap(*map);
      emit interruptionStream(interruption);
    } else if (kind == "retakeMarked") {
      const auto time = values::required(values::readDuration(map->Find("seconds"), what), what);
      emit retakeMarkedStream(time);
    } else if (kind == "exportProgress") {
      const double fraction = values::required(values::readNumber(map->Find("fraction"), what), what);
      emit exportProgressStream(fraction);
    } else if (kind == "devicesChanged") {
      emit deviceChangeStream();
    } else if (kind == "toggleRequested") {
      emit toggleRequestedStream();
    }
  } catch (const CaptureError& error) {
    emit streamError(values::toQString(kind), error);
  }
}

// Like most methods below, this is a plain function that hands on the helper's task. A QCoro task
// starts at once, so the request is under way before the caller awaits it.
QCoro::Task<bool> OrvaneCapture::hasPermission() { return callForBool("hasPermission"); }

QCoro::Task<bool> OrvaneCapture::hasMicrophonePermission() { return callForBool("hasMicrophonePermission"); }

QCoro::Task<bool> OrvaneCapture::requestMicrophonePermission() { return callForBool("requestMicrophonePermission"); }

QCoro::Task<> OrvaneCapture::openMicrophoneSettings() { return callForNothing("openMicrophoneSettings"); }

QCoro::Task<QList<OrvaneDisplay>> OrvaneCapture::listDisplays() {
  return callForRecords<OrvaneDisplay>("listDisplays");
}

QCoro::Task<QList<OrvaneAudioSource>> OrvaneCapture::listAudioSources() {
  return callForRecords<OrvaneAudioSource>("listAudioSources");
}

QCoro::Task<> OrvaneCapture::prepareSound(std::optional<QString> audioSourceId) {
  return callForNothing("prepareSound", EncodableMap{{"audioSourceId", values::text(audioSourceId)}});
}

// Without a display the key is still sent, with an empty value. Display 0 is therefore distinct
// from no display.
QCoro::Task<> OrvaneCapture::prepareVideo(std::optional<qint64> displayId, int fps) {
  return callForNothing("prepareVideo", EncodableMap{{"displayId", displayId ? values::integer(*displayId) : EncodableValue()},
                                                     {"fps", values::integer(fps)}});
}

QCoro::Task<QString> OrvaneCapture::startRecording(std::optional<qint64> displayId, int fps, bool captureCursor,
                                                   std::optional<QString> audioSourceId, microseconds leadIn) {
  // Two entries are fixed here and out of the caller's hands: excludeSelf is always true, and
  // outputPath is always empty. The lead-in is converted from microseconds to seconds.
  EncodableMap arguments{
      {"displayId", displayId ? values::integer(*displayId) : EncodableValue()},
      {"fps", values::integer(fps)},
      {"captureCursor", captureCursor},
      {"audioSourceId", values::text(audioSourceId)},
      {"excludeSelf", true},
      {"leadInSeconds", values::seconds(leadIn)},
      {"outputPath", EncodableValue()},
  };
  return callForRequiredText("startRecording", std::move(arguments));
}

QCoro::Task<RecordingResult> OrvaneCapture::stopRecording() { return callForRecord<RecordingResult>("stopRecording"); }

QCoro::Task<microseconds> OrvaneCapture::markRetake() { return callForDuration("markRetake"); }

// Reads the answer itself because an empty one is allowed here and becomes an empty string;
// callForRequiredText would throw.
QCoro::Task<QString> OrvaneCapture::retakeShortcut() {
  const EncodableValue answer = co_await call("retakeShortcut");
  co_return values::readText(&answer, answerOf("retakeShortcut")).value_or(QString());
}

QCoro::Task<QList<RecordingResult>> OrvaneCapture::recoverPending() {
  return callForRecords<RecordingResult>("recoverPending");
}

// The path is sent as the bare argument, not inside a map, as it also is for audioFileDuration and
// revealInFinder. The form is part of what the plugin receives, so keep each method's own.
QCoro::Task<QList<OrvaneMarker>> OrvaneCapture::readMarkers(QString metadataPath) {
  return callForRecords<OrvaneMarker>("readMarkers", values::text(metadataPath));
}

QCoro::Task<microseconds> OrvaneCapture::detectLeadingSilence(std::optional<QString> videoPath,
                                                              std::optional<QString> metadataPath) {
  return callForDuration("detectLeadingSilence", EncodableMap{{"videoPath", values::text(videoPath)},
                                                              {"metadataPath", values::text(metadataPath)}});
}

QCoro::Task<std::optional<RecordingResult>> OrvaneCapture::openVideoFile() {
  const EncodableValue answer = co_await call("openVideoFile");
  // Null means no take was chosen, which is a normal result and not an error, so values::required
  // must not be used here. The pointer leads into the answer, which lives until the result has
  // been built.
  const EncodableMap* take = values::readMap(&answer, answerOf("openVideoFile"));
  if (take == nullptr) co_return std::nullopt;
  co_return RecordingResult::fromMap(*take);
}

// Sends the same keys as exportTake, with outputPath left empty since nothing is written to a path
// of the caller's. exportArguments only borrows the parameters, and it has finished before this
// function returns and they go away.
QCoro::Task<OrvaneExportEstimate> OrvaneCapture::estimateExport(QString videoPath, QString metadataPath,
                                                                bool clickEffect, OrvaneQuality quality, double zoom,
                                                                OrvaneExportOptions options) {
  return callForRecord<OrvaneExportEstimate>(
      "estimateExport", exportArguments(videoPath, metadataPath, clickEffect, quality, zoom, options, std::nullopt));
}

QCoro::Task<ExportResult> OrvaneCapture::exportTake(QString videoPath, QString metadataPath, bool clickEffect,
                                                    OrvaneQuality quality, double zoom, OrvaneExportOptions options,
                                                    std::optional<QString> outputPath) {
  return callForRecord<ExportResult>(
      "exportTake", exportArguments(videoPath, metadataPath, clickEffect, quality, zoom, options, outputPath));
}

QCoro::Task<> OrvaneCapture::cancelExport() { return callForNothing("cancelExport"); }

// Hands the optional on as it is, so that a cancelled dialog stays distinct from a chosen path.
QCoro::Task<std::optional<QString>> OrvaneCapture::pickMusicFile() {
  const EncodableValue answer = co_await call("pickMusicFile");
  co_return values::readText(&answer, answerOf("pickMusicFile"));
}

QCoro::Task<microseconds> OrvaneCapture::audioFileDuration(QString path) {
  return callForDuration("audioFileDuration", values::text(path));
}

// The preview volume is fixed at 0.75 and does not follow OrvaneExportOptions::musicVolume, whose
// default is 0.25.
QCoro::Task<> OrvaneCapture::previewMusic(QString path) {
  return callForNothing("previewMusic", EncodableMap{{"path", values::text(path)}, {"volume", 0.75}});
}

QCoro::Task<> OrvaneCapture::stopMusicPreview() { return callForNothing("stopMusicPreview"); }

QCoro::Task<> OrvaneCapture::revealInFinder(QString path) {
  return callForNothing("revealInFinder", values::text(path));
}

QCoro::Task<QString> OrvaneCapture::revealDiagnostics() { return callForRequiredText("revealDiagnostics"); }

QCoro::Task<bool> OrvaneCapture::isWindowMaximised() { return callForBool("isWindowMaximised"); }

QCoro::Task<bool> OrvaneCapture::toggleWindowMaximised() { return callForBool("toggleWindowMaximised"); }

// Makes no call and needs no instance. Choices travel as their text ids and durations as seconds,
// so the default fades of 800'000 and 1'500'000 microseconds go out as 0.8 and 1.5. Both export
// methods use this map, so a key changed here changes the estimate and the export together.
EncodableMap OrvaneCapture::exportArguments(const QString& videoPath, const QString& metadataPath, bool clickEffect,
                                            OrvaneQuality quality, double zoom, const OrvaneExportOptions& options,
                                            const std::optional<QString>& outputPath) {
  EncodableList segments;
  // Keeps the order of the passages. With none, the list is still sent, empty, which stands for
  // the whole take.
  for (const OrvaneSegment& segment : options.segments) segments.emplace_back(segment.toMap());
  return {
      {"videoPath", values::text(videoPath)},
      {"metadataPath", values::text(metadataPath)},
      {"format", values::text(options.format.id())},
      {"zoom", zoom},
      {"followCursor", options.followCursor},
      {"clickEffect", clickEffect},
      {"resolution", values::text(options.resolution.id())},
      {"quality", values::text(quality.id())},
      {"includeAudio", options.includeAudio},
      {"audioGainDb", options.audioGainDb},
      {"denoise", options.denoise},
      {"audioStyle", values::text(options.audioStyle.id())},
      {"segments", std::move(segments)},
      {"musicPath", values::text(options.musicPath)},
      {"musicVolume", options.musicVolume},
      {"musicTrimStart", values::seconds(options.musicTrimStart)},
      {"musicTrimEnd", values::seconds(options.musicTrimEnd)},
      {"musicLoop", options.musicLoop},
      {"musicFadeIn", values::seconds(options.musicFadeIn)},
      {"musicFadeOut", values::seconds(options.musicFadeOut)},
      {"outputPath", values::text(outputPath)},
  };
}
