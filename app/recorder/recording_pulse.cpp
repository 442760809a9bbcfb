/*
 * Passes the values of an endless animation to a callback, which must not be empty, and reports 0
 * once stopped.
 */
#include "recording_pulse.h"

#include <utility>

namespace {

// One half cycle of the pulse, out and back.
constexpr int kPulseHalfCycleMs = 900;

}  // namespace

RecordingPulse::RecordingPulse(std::function<void(double value)> moved) : _moved(std::move(moved)) {
  _animation.setStartValue(0.0);
  // The value is 0 at the start, 1 at 900 ms and 0 at 1800 ms, so the loop restarts without a
  // jump.
  _animation.setKeyValueAt(0.5, 1.0);
  _animation.setEndValue(0.0);
  _animation.setDuration(2 * kPulseHalfCycleMs);
  _animation.setLoopCount(-1);
  QObject::connect(&_animation, &QVariantAnimation::valueChanged, &_animation,
                   [this](const QVariant& value) { _moved(value.toDouble()); });
}

double RecordingPulse::value() const {
  return _animation.state() == QAbstractAnimation::Running ? _animation.currentValue().toDouble() : 0.0;
}

void RecordingPulse::stop() {
  _animation.stop();
  _animation.setCurrentTime(0);
  _moved(0.0);
}
