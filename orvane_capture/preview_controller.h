#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

#include "capture_types.h"

namespace orvane::engine {
class MethodCall;
class MethodChannel;
class MethodResult;
}  // namespace orvane::engine

// Asked of a controller that no preview view has bound to a player yet.
class PreviewStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// Drives one native take preview over its channel "app.orvane.preview.<id>": the take's length,
// the trim, the cuts (kept sorted and merged), and the playhead and play state that the player's
// ticks report. `changed` is its own notification; `position` and `playing` notify on their own.
class OrvanePreviewController : public QObject {
  Q_OBJECT
  Q_PROPERTY(double position READ position NOTIFY positionChanged)
  Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)

 public:
  // A trim end this close to the end of the take counts as untouched.
  static constexpr std::chrono::microseconds kTrimEndTolerance{40'000};

  explicit OrvanePreviewController(QObject* parent = nullptr);
  // Disposes the player when still bound.
  ~OrvanePreviewController() override;

  std::chrono::microseconds duration() const { return _duration; }
  std::chrono::microseconds trimIn() const { return _trimIn; }
  std::chrono::microseconds trimOut() const { return _trimOut; }
  double position() const { return _position; }  // seconds
  bool playing() const { return _playing; }
  QList<OrvaneSegment> cuts() const { return _cuts; }
  std::optional<qint64> textureId() const { return _textureId; }

  bool isReady() const;
  bool isEdited() const;
  // The passages an export keeps, in time order inside the trim; empty when the take is not
  // edited, which the export reads as the whole take.
  QList<OrvaneSegment> keptSegments() const;
  // Edited so that no passage is left: an export of it must be refused, not read as the whole take.
  bool keepsNothing() const;

  void attach(qint64 textureId);
  // Only for the bound identifier; resets the take's values without telling `changed`.
  void detach(qint64 textureId);

  // Answers the take's length; throws PreviewStateError while unbound.
  QCoro::Task<std::chrono::microseconds> load(QString path);
  QCoro::Task<> play();
  QCoro::Task<> pause();
  QCoro::Task<> togglePlay();
  QCoro::Task<> setTrim(std::chrono::microseconds trimIn, std::chrono::microseconds trimOut);
  QCoro::Task<> resetTrim();
  QCoro::Task<> addCut(std::chrono::microseconds start, std::chrono::microseconds end);
  QCoro::Task<> removeCut(OrvaneSegment segment);
  QCoro::Task<> clearCuts();
  // Sends "dispose" when bound, without waiting, and stops listening to the player.
  void dispose();

 signals:
  void changed();
  void positionChanged(double position);
  void playingChanged(bool playing);

 private:
  QCoro::Task<> _send(std::string method, orvane::engine::EncodableValue arguments = {});
  QCoro::Task<> _pushSkips();
  void _mergeCuts();
  void _onNativeCall(const orvane::engine::MethodCall& call, std::unique_ptr<orvane::engine::MethodResult> result);
  void _dropChannel();
  void _setPosition(double position);
  void _setPlaying(bool playing);

  std::chrono::microseconds _duration{0};
  std::chrono::microseconds _trimIn{0};
  std::chrono::microseconds _trimOut{0};
  double _position = 0.0;
  bool _playing = false;
  QList<OrvaneSegment> _cuts;
  std::unique_ptr<orvane::engine::MethodChannel> _channel;
  unsigned _channelGeneration = 0;  // CaptureChannels' generation when the channel was made
  std::optional<qint64> _textureId;
};

// The name of the channel of the player of `textureId`.
std::string previewChannelName(qint64 textureId);
