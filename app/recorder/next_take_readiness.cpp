/*
 * Asks the capture plugin to open a sound source or a video encoder ahead of a take, sending a
 * request only when the wanted value differs from the recorded one.
 */
#include "next_take_readiness.h"

#include <QCoro/QCoroTask>

#include <orvane_capture/capture_error.h>

void NextTakeReadiness::follow(const std::optional<QString>& sound, const std::optional<Video>& video) {
  const QString source = sound.value_or(QString());
  if (_sound != source) {
    // Recorded before the answer comes, so the same value is not asked for again, even after a
    // failure, until a forget.
    _sound = source;
    [](QPointer<OrvaneCapture> capture, std::optional<QString> id) -> QCoro::Task<> {
      try {
        co_await capture->prepareSound(std::move(id));
      } catch (const CaptureError&) {
        // Without it the take opens its sound itself, later.
      }
    }(_capture, sound);
  }
  const Video asked = video.value_or(Video{});
  if (_video != asked) {
    _video = asked;
    [](QPointer<OrvaneCapture> capture, std::optional<qint64> displayId, int fps) -> QCoro::Task<> {
      try {
        co_await capture->prepareVideo(displayId, fps);
      } catch (const CaptureError&) {
        // Without it the take opens its encoder itself, later.
      }
    }(_capture, asked.first, asked.second);
  }
}

void NextTakeReadiness::release() {
  const bool keeps_sound = _sound.value_or(QString()) != QString();
  const bool keeps_video = _video && _video->second != 0;
  // A forgotten value becomes none here, so the follow below sends a request only for the kind
  // still recorded.
  if (!keeps_sound) _sound = QString();
  if (!keeps_video) _video = Video{};
  if (keeps_sound || keeps_video) follow(std::nullopt, std::nullopt);
}
