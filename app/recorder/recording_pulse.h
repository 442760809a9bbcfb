#pragma once

#include <QObject>
#include <QVariantAnimation>
#include <functional>

// The recording dot's pulse while a take runs: 0 at rest (full dot), 1 at the faintest point, told
// to `moved` at each step and when it stops.
class RecordingPulse {
 public:
  explicit RecordingPulse(std::function<void(double value)> moved);
  // Stops without telling.
  ~RecordingPulse() { _animation.stop(); }
  RecordingPulse(const RecordingPulse&) = delete;
  RecordingPulse& operator=(const RecordingPulse&) = delete;

  double value() const;
  void start() { _animation.start(); }
  // Back to rest.
  void stop();

 private:
  std::function<void(double)> _moved;
  QVariantAnimation _animation;
};
