/*
 * Guards three times with one mutex, so each is read whole, though two getters called in turn may
 * straddle a Reset.
 */
#include "take_times.h"

#include <orvane_capture/native/foundation/clock.h>

namespace orvane {

void TakeTimes::Reset() {
  std::lock_guard lock(lock_);
  start_ = 0;
  stop_at_ = 0;
  placed_seconds_ = 0;
}

void TakeTimes::Begin(double start) {
  std::lock_guard lock(lock_);
  start_ = start;
}

double TakeTimes::start() const {
  std::lock_guard lock(lock_);
  return start_;
}

double TakeTimes::StopNow(const std::atomic<bool>& recording) {
  std::lock_guard lock(lock_);
  const double now = NowSeconds();
  // Once `recording` is false the earlier moment stands, so a late call gets the current time
  // without moving the take's end.
  if (recording) stop_at_ = now;
  return now;
}

double TakeTimes::stopAt() const {
  std::lock_guard lock(lock_);
  return stop_at_;
}

void TakeTimes::PlacedThrough(double seconds) {
  std::lock_guard lock(lock_);
  placed_seconds_ = seconds;
}

double TakeTimes::placedSeconds() const {
  std::lock_guard lock(lock_);
  return placed_seconds_;
}

}  // namespace orvane
