/*
 * Keeps the local picture of one take (length, trim, cuts, playhead) in step with a native player
 * over a method channel. Attaching makes the channel and listens for ticks; loading resets the
 * edits to the whole take; each edit changes the local values first and then sends the trim or the
 * full list of cuts. Ticks flow the other way and end in the position and playing signals.
 * Coroutines that touch members after a wait hold a QPointer, since the controller may be
 * destroyed meanwhile.
 */
#include "preview_controller.h"

#include <QPointer>
#include <algorithm>

#include <engine/method_channel.h>
#include "capture_channels.h"
#include "capture_error.h"
#include "channel_values.h"
#include "method_call_task.h"

using orvane::engine::EncodableList;
using orvane::engine::EncodableMap;
using orvane::engine::EncodableValue;
using orvane::engine::MethodCall;
using orvane::engine::MethodChannel;
using orvane::engine::MethodResponse;
using orvane::engine::MethodResult;
using std::chrono::microseconds;
namespace values = channel_values;

namespace {

// Stable, so segments with the same start keep their relative order.
void sortByStart(QList<OrvaneSegment>& segments) {
  std::stable_sort(segments.begin(), segments.end(),
                   [](const OrvaneSegment& a, const OrvaneSegment& b) { return a.start < b.start; });
}

}  // namespace

std::string previewChannelName(qint64 textureId) { return kPreviewChannelPrefix + std::to_string(textureId); }

OrvanePreviewController::OrvanePreviewController(QObject* parent) : QObject(parent) {}

OrvanePreviewController::~OrvanePreviewController() { dispose(); }

// A load whose answer holds no duration leaves the length at zero, so the controller is attached
// but not ready.
bool OrvanePreviewController::isReady() const { return _channel != nullptr && _duration >= microseconds(1); }

bool OrvanePreviewController::isEdited() const {
  // The tolerance applies to the end alone. On a 10 s take, a trim end of 9.97 s leaves 30,000
  // microseconds and counts as unedited; 9.95 s leaves 50,000 and counts as edited. Any trim start
  // above zero is an edit.
  return _trimIn > microseconds(0) || _duration - _trimOut > kTrimEndTolerance || !_cuts.isEmpty();
}

QList<OrvaneSegment> OrvanePreviewController::keptSegments() const {
  QList<OrvaneSegment> kept;
  if (!isEdited()) return kept;
  QList<OrvaneSegment> cuts = _cuts;
  sortByStart(cuts);
  // The cursor is the point up to which the take is settled. With a trim of 1 to 9 s and cuts 0 to
  // 2 and 5 to 6, the first cut moves it to 2, the second keeps 2 to 5 and moves it to 6, and the
  // line after the loop keeps 6 to 9.
  microseconds cursor = _trimIn;
  for (const OrvaneSegment& cut : cuts) {
    const microseconds end = std::min(cut.end, _trimOut);
    // The cut ends before the trim starts or lies inside one already passed; going on would move
    // the cursor backwards.
    if (end <= cursor) continue;
    microseconds start = std::max(cut.start, _trimIn);
    // A cut wholly after the trim shrinks to nothing at the trim end: with the trim ending at 9 s,
    // a cut from 10 to 11 keeps what lies before 9 and leaves no rest to add.
    if (start > _trimOut) start = _trimOut;
    if (start > cursor) kept.append({cursor, start});
    cursor = end;
  }
  if (cursor < _trimOut) kept.append({cursor, _trimOut});
  return kept;
}

// An empty list alone is ambiguous, since an unedited take gives one too.
bool OrvanePreviewController::keepsNothing() const { return isEdited() && keptSegments().isEmpty(); }

void OrvanePreviewController::attach(qint64 textureId) {
  _textureId = textureId;
  _dropChannel();
  // Without a messenger the id is still stored but no channel exists: load then throws, and the
  // other calls send nothing.
  if (auto* messenger = CaptureChannels::messenger()) {
    _channel = std::make_unique<MethodChannel>(*messenger, previewChannelName(textureId));
    _channelGeneration = CaptureChannels::generation();
    _channel->SetMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
      _onNativeCall(call, std::move(result));
    });
  }
  emit changed();
}

void OrvanePreviewController::detach(qint64 textureId) {
  // A view that goes away late must not unbind a controller that has since been attached to
  // another texture.
  if (_textureId != textureId) return;
  _dropChannel();
  _textureId.reset();
  _duration = _trimIn = _trimOut = microseconds(0);
  _cuts.clear();
  _setPosition(0.0);
  _setPlaying(false);
}

QCoro::Task<microseconds> OrvanePreviewController::load(QString path) {
  // Thrown inside a coroutine, so the caller sees it on awaiting the task, not at the call itself.
  if (_channel == nullptr) throw PreviewStateError("The preview view is not attached yet.");
  QPointer<OrvanePreviewController> self(this);
  std::string method = "load";
  EncodableValue arguments = values::text(path);
  const MethodResponse response =
      co_await invokeMethod(CaptureChannels::messenger(), _channel->name(), std::move(method), std::move(arguments));
  if (!response.ok()) throw CaptureError::fromResponse(response, QStringLiteral("load"));
  const microseconds duration =
      values::readDuration(&response.value(), QStringLiteral("the answer of \"load\"")).value_or(microseconds(0));
  // The controller went during the wait; the length is still a valid answer, but no member may be
  // touched.
  if (self == nullptr) co_return duration;
  // The player has reset its own trim and skips while loading.
  _duration = duration;
  // The trim spans the whole take again, so isEdited turns false.
  _trimIn = microseconds(0);
  _trimOut = duration;
  _cuts.clear();
  _setPosition(0.0);
  _setPlaying(false);
  emit changed();
  co_return duration;
}

QCoro::Task<> OrvanePreviewController::play() { return _send("play"); }

QCoro::Task<> OrvanePreviewController::pause() { return _send("pause"); }

// Goes by the last reported state: play and pause do not set _playing themselves, so two toggles
// before the next tick send the same call.
QCoro::Task<> OrvanePreviewController::togglePlay() { return _playing ? pause() : play(); }

QCoro::Task<> OrvanePreviewController::setTrim(microseconds trimIn, microseconds trimOut) {
  // Stored as given, with no range check, and announced before the player has answered.
  _trimIn = trimIn;
  _trimOut = trimOut;
  emit changed();
  return _send("setTrim",
               EncodableMap{{"inSeconds", values::seconds(trimIn)}, {"outSeconds", values::seconds(trimOut)}});
}

QCoro::Task<> OrvanePreviewController::resetTrim() { return setTrim(microseconds(0), _duration); }

QCoro::Task<> OrvanePreviewController::addCut(microseconds start, microseconds end) {
  // Empty and reversed ranges are dropped without a signal or a call to the player.
  if (start >= end) co_return;
  QPointer<OrvanePreviewController> self(this);
  _cuts.append({start, end});
  // Merged before the push, so the player receives the same sorted list that cuts() returns.
  _mergeCuts();
  co_await _pushSkips();
  if (self != nullptr) emit changed();
}

QCoro::Task<> OrvanePreviewController::removeCut(OrvaneSegment segment) {
  QPointer<OrvanePreviewController> self(this);
  // Matches by equality, so after a merge the caller must pass the merged segment as cuts() gives
  // it, not the range once added.
  _cuts.removeOne(segment);
  co_await _pushSkips();
  if (self != nullptr) emit changed();
}

QCoro::Task<> OrvanePreviewController::clearCuts() {
  if (_cuts.isEmpty()) co_return;
  QPointer<OrvanePreviewController> self(this);
  _cuts.clear();
  co_await _pushSkips();
  if (self != nullptr) emit changed();
}

void OrvanePreviewController::dispose() {
  // Makes a second call harmless: after an explicit dispose, or a detach, the destructor sends
  // nothing more.
  if (_channel == nullptr) return;
  if (_channelGeneration == CaptureChannels::generation()) _channel->InvokeMethod("dispose");
  _dropChannel();
  _textureId.reset();
}

void OrvanePreviewController::_dropChannel() {
  // A channel made under channels that were uninstalled since may point at a messenger that is
  // gone (at exit): let go of it without removing its handler.
  if (_channel != nullptr && _channelGeneration != CaptureChannels::generation()) _channel->Abandon();
  _channel.reset();
}

QCoro::Task<> OrvanePreviewController::_send(std::string method, EncodableValue arguments) {
  // Unlike load, a call while unbound finishes quietly.
  if (_channel == nullptr) co_return;
  // The method name is passed as a copy because the error below needs it again. No member is used
  // after the wait, so no QPointer is held.
  const MethodResponse response =
      co_await invokeMethod(CaptureChannels::messenger(), _channel->name(), method, std::move(arguments));
  if (!response.ok()) throw CaptureError::fromResponse(response, QString::fromStdString(method));
}

QCoro::Task<> OrvanePreviewController::_pushSkips() {
  EncodableList skips;
  // The whole list goes out each time, so an empty one stands for no cuts at all.
  for (const OrvaneSegment& cut : _cuts) skips.emplace_back(cut.toMap());
  return _send("setSkips", std::move(skips));
}

void OrvanePreviewController::_mergeCuts() {
  sortByStart(_cuts);
  qsizetype index = 0;
  while (index + 1 < _cuts.size()) {
    const OrvaneSegment first = _cuts[index];
    const OrvaneSegment second = _cuts[index + 1];
    // Strictly less, so touching cuts merge too: 1 to 3, 3 to 4 and 6 to 7 become 1 to 4 and 6 to
    // 7. After a merge the index stays put, because the grown cut may reach the next one as well.
    if (first.end < second.start) {
      ++index;
      continue;
    }
    // The second cut may end inside the first: 1 to 5 with 2 to 3 must stay 1 to 5.
    _cuts[index] = {first.start, std::max(first.end, second.end)};
    _cuts.removeAt(index + 1);
  }
}

void OrvanePreviewController::_onNativeCall(const MethodCall& call, std::unique_ptr<MethodResult> result) {
  // Other calls are acknowledged and ignored.
  if (call.method_name() != "tick") {
    result->Success();
    return;
  }
  try {
    const EncodableMap& tick =
        values::required(values::readMap(&call.arguments(), QStringLiteral("tick")), QStringLiteral("tick"));
    const values::MapReader read(tick, "tick");
    _setPosition(read.require(read.number("position"), "position"));
    _setPlaying(read.require(read.boolean("isPlaying"), "isPlaying"));
    result->Success();
  } catch (const CaptureError& error) {
    result->Error("bad_args", values::toUtf8(error.message()));
  }
}

void OrvanePreviewController::_setPosition(double position) {
  // Ticks that repeat the same value raise no signal.
  if (position == _position) return;
  _position = position;
  emit positionChanged(position);
}

void OrvanePreviewController::_setPlaying(bool playing) {
  if (playing == _playing) return;
  _playing = playing;
  emit playingChanged(playing);
}
