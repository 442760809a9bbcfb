// The review half of the recorder's state: the take it holds (stopped, interrupted, recovered or
// opened from disk), the take's preview with its proposed edit, the export, the export settings
// page, the own music file, the take's opening in the editor and its file shown, and leaving the review.
#include <QFileInfo>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <exception>

#include "export_screen.h"
#include <app/navigation/navigateur.h>
#include "recorder_screen_state.h"

using std::chrono::microseconds;

namespace {

const QString kExportCancelled = QStringLiteral("export_cancelled");

// The last component of a path written with either separator.
QString fileNameOf(const QString& path) {
  const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return slash < 0 ? path : path.mid(slash + 1);
}

QCoro::Task<> nothing() { co_return; }

}  // namespace

QCoro::Task<> RecorderScreenState::_reportRecoveredTakes() {
  QPointer self = this;
  QList<RecordingResult> takes;
  try {
    takes = co_await _capture->recoverPending();
  } catch (const CaptureError&) {
    co_return;
  }
  if (!self || takes.isEmpty()) co_return;
  const RecordingResult last = takes.last();
  const std::optional<qint64> bytes = _fileBytes(last.videoPath);
  _notice = takes.size() == 1 ? last.interruptionMessage : QString::number(takes.size()) + kRecoveredSuffix;
  _holdTake(last, bytes);
  emit changed();
}

void RecorderScreenState::_holdTake(const RecordingResult& take, std::optional<qint64> bytes) {
  _take = take;
  _takeBytes = bytes;
  // The cursor's path lives in the take's sidecar, which a video made elsewhere does not have.
  _takeCursorTrack = !take.metadataPath.isEmpty() && QFileInfo(take.metadataPath).isFile();
}

std::optional<qint64> RecorderScreenState::_fileBytes(const QString& path) {
  const QFileInfo file(path);
  if (path.isEmpty() || !file.isFile() || !file.isReadable()) return std::nullopt;
  return file.size();
}

std::optional<RecorderScreenState::EditorOpening> RecorderScreenState::editorOpening() const {
  if (!_take || _exporting) return std::nullopt;
  if (_exported) return EditorOpening{{_exported->videoPath}, {}};
  EditorOpening opening{{_take->videoPath}, {}};
  if (!_take->metadataPath.isEmpty()) opening.metadata.insert(_take->videoPath, _take->metadataPath);
  return opening;
}

QCoro::Task<> RecorderScreenState::openExistingVideo() {
  QPointer self = this;
  if (_exporting) co_return;
  try {
    const std::optional<RecordingResult> result = co_await _capture->openVideoFile();
    if (!self || !result) co_return;
    _holdTake(*result, std::nullopt);
    _exported.reset();
    _error.reset();
    _notice = _takeCursorTrack ? std::nullopt : std::optional<QString>(kImportedNotice);
    emit changed();
    co_await loadPreviewIfNeeded();
    if (!self) co_return;
    // Another take may have replaced it meanwhile.
    if (_take && _take->videoPath == result->videoPath) _takeBytes = _fileBytes(result->videoPath);
    emit changed();
  } catch (const CaptureError& error) {
    if (!self) co_return;
    _showError(error);
    emit changed();
  }
}

QCoro::Task<> RecorderScreenState::reveal(QString path) {
  QPointer self = this;
  try {
    co_await _capture->revealInFinder(path);
  } catch (const CaptureError& error) {
    if (!self) co_return;
    _error = error.message().isEmpty() ? kRevealMissing : error.message();
    emit changed();
  }
}

QCoro::Task<> RecorderScreenState::loadPreviewIfNeeded() {
  QPointer self = this;
  if (!_take || _previewPath == _take->videoPath) co_return;
  const QString videoPath = _take->videoPath;
  const QString metadataPath = _take->metadataPath;
  _previewPath = videoPath;
  // Another take (or none) replaced the one being loaded.
  const auto stale = [&] { return !self || !_take || _take->videoPath != videoPath; };
  try {
    const microseconds duration = co_await _preview->load(videoPath);
    if (stale()) co_return;
    const microseconds lead = co_await _capture->detectLeadingSilence(videoPath, metadataPath);
    if (stale()) co_return;
    // A lead-in that reaches the end (a take stopped during its countdown) is not trimmed away, and
    // the card must not say it was.
    const bool leadApplied = lead > microseconds(0) && lead < duration;
    if (leadApplied) co_await _preview->setTrim(lead, duration);
    if (stale()) co_return;

    // Each mark cuts from the previous one: the cuts touch and merge into one, up to the last
    // mark, so that only the last attempt stays.
    const QList<OrvaneMarker> marks = co_await _capture->readMarkers(metadataPath);
    if (stale()) co_return;
    microseconds previous = lead;
    for (const OrvaneMarker& mark : marks) {
      const microseconds time = std::min(mark.time, duration);
      if (time > previous) {
        co_await _preview->addCut(previous, time);
        if (stale()) co_return;
      }
      previous = time;
    }
    _leadIn = leadApplied ? lead : microseconds(0);
    emit changed();
    co_await _preview->play();
  } catch (const PreviewStateError&) {
    // No preview view yet: its attachment notifies, and the load starts again.
    if (self) _previewPath.reset();
    co_return;
  } catch (const CaptureError& error) {
    if (!self) co_return;
    _previewPath.reset();
    _showError(error);
    emit changed();
    co_return;
  }
  if (self) emit changed();
}

QCoro::Task<> RecorderScreenState::_pausePreview() {
  try {
    co_await _preview->pause();
  } catch (const CaptureError&) {
    // A player that cannot pause changes nothing of what follows.
  }
}

bool RecorderScreenState::nothingKept() const { return _take.has_value() && _preview->keepsNothing(); }

microseconds RecorderScreenState::exportDuration() const {
  if (!_take) return microseconds(0);
  if (!_preview->isEdited()) return _take->duration;
  microseconds total{0};
  for (const OrvaneSegment& segment : _preview->keptSegments()) total += segment.duration();
  return total;
}

QCoro::Task<> RecorderScreenState::exportTake() {
  QPointer self = this;
  if (!_take || _exporting) co_return;
  // An edit that keeps nothing must not reach the plugin, which reads no passages as the whole take.
  if (nothingKept()) {
    _error = kNothingKept;
    emit changed();
    co_return;
  }
  _exporting = true;
  _exportProgress.reset();
  _exported.reset();
  _error.reset();
  emit changed();

  const RecordingResult take = *_take;
  try {
    co_await _pausePreview();
    if (!self) co_return;
    _exportProgress.follow(*_capture, this, [this] { emit changed(); });
    // Named, not passed inline: g++ 12 destroys temporaries of a co_await too early.
    QList<OrvaneSegment> kept = _preview->keptSegments();
    const ExportResult result =
        co_await ::exportTake(*_capture, take.videoPath, take.metadataPath, _exportChoices, std::move(kept));
    if (self) _exported = result;
  } catch (const CaptureError& error) {
    if (self && !(error.isPluginError() && error.code() == kExportCancelled)) _showError(error);
  } catch (const std::exception& error) {
    if (self) _error = QString::fromUtf8(error.what());
  }
  if (!self) co_return;
  _exportProgress.stop();
  _exporting = false;
  emit changed();
  emit exportEnded();
}

QCoro::Task<> RecorderScreenState::cancelExport() {
  QPointer self = this;
  try {
    co_await _capture->cancelExport();
  } catch (const CaptureError& error) {
    if (!self) co_return;
    _showError(error);
    emit changed();
  }
}

QCoro::Task<> RecorderScreenState::openExportSettings() {
  QPointer self = this;
  if (!_take || _exporting) co_return;
  co_await _pausePreview();
  if (!self || !_take) co_return;
  Navigateur* navigator = Navigateur::de(_screen);
  if (navigator == nullptr) co_return;

  ExportScreen::Take take{_take->videoPath, _take->metadataPath, _preview->keptSegments(), _take->width,
                          _take->height,    _take->hasAudio,     exportDuration()};
  auto pickMusic = [self]() -> QCoro::Task<> { return self ? self->pickMusic() : nothing(); };
  auto page = std::make_unique<ExportScreen>(*_capture, _exportChoices, std::move(take), std::move(pickMusic));
  _exportPages.keep(page.get());
  const std::optional<QVariant> answer = co_await navigator->push(std::move(page));
  if (!self) co_return;
  emit changed();
  if (answer && answer->toBool()) co_await exportTake();
}

QCoro::Task<> RecorderScreenState::pickMusic() {
  QPointer self = this;
  try {
    const std::optional<QString> path = co_await _capture->pickMusicFile();
    if (!self || !path) co_return;
    const microseconds length = co_await _capture->audioFileDuration(*path);
    if (!self) co_return;
    _exportChoices.musicPath = path;
    _exportChoices.musicName = fileNameOf(*path);
    _exportChoices.musicDuration = length;
    _exportChoices.musicTrimStart = microseconds(0);
    _exportChoices.musicTrimEnd = length;
    emit changed();
  } catch (const CaptureError& error) {
    if (!self) co_return;
    _showError(error);
    emit changed();
  }
}

QCoro::Task<> RecorderScreenState::dismissTake() {
  QPointer self = this;
  if (_exporting) co_return;
  co_await _pausePreview();
  if (!self) co_return;
  _take.reset();
  _exported.reset();
  _previewPath.reset();
  _notice.reset();
  _error.reset();
  _leadIn = microseconds(0);
  _retakeCount = 0;
  emit changed();
  co_await refreshDevices();
}
