#pragma once

#include <QPointer>
#include <QString>
#include <optional>
#include <utility>

#include <orvane_capture/orvane_capture.h>

// What the plugin keeps open for the next take while one may start: a sound source and the video
// encoder of a screen at a rate. Each is asked for only when it changes.
class NextTakeReadiness {
 public:
  // A screen (none for the plugin's first) and a rate.
  using Video = std::pair<std::optional<qint64>, int>;

  explicit NextTakeReadiness(OrvaneCapture* capture) : _capture(capture) {}

  // What to keep open now: none lets it go.
  void follow(const std::optional<QString>& sound, const std::optional<Video>& video);
  // What was kept may have been taken or be out of date: the next follow asks again.
  void forgetSound() { _sound.reset(); }
  void forget() {
    _sound.reset();
    _video.reset();
  }
  // Lets go what is kept.
  void release();

 private:
  QPointer<OrvaneCapture> _capture;
  // What was last asked for ("" and a rate of 0 for none), or none when it must be asked again.
  std::optional<QString> _sound = QString();
  std::optional<Video> _video = Video{};
};
