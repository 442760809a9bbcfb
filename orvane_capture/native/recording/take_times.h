#pragma once

#include <atomic>
#include <mutex>

namespace orvane {

// The times of the take under way, which its pacer, sound, keeper, stop and snapshots share: frame
// 0's time, the moment a stop asked it to end, and how far its frames have been placed. Any thread.
class TakeTimes {
 public:
  // All 0: a take before its first picture.
  void Reset();
  // Frame 0's time; 0 before the first picture.
  void Begin(double start);
  double start() const;
  // Now, which is also the moment the take is asked to end while `recording` holds: the pacer
  // writes the frames before it, however late it runs.
  double StopNow(const std::atomic<bool>& recording);
  // 0 before a stop.
  double stopAt() const;
  void PlacedThrough(double seconds);
  double placedSeconds() const;

 private:
  mutable std::mutex lock_;
  double start_ = 0;
  double stop_at_ = 0;
  double placed_seconds_ = 0;
};

}  // namespace orvane
