#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "input_rules.h"
#include <orvane_capture/native/foundation/take_metadata.h>

namespace orvane {

class X11PointerWatch;

// Follows the mouse on the recorded display during one take: the cursor every 16 ms, the clicks,
// and the retake markers; writes them into the take's sidecar at the end. Times are seconds from
// the take's first video frame, positions pixels from the monitor's top-left corner.
class InputTracker {
 public:
  using Clock = std::function<double()>;
  // The cursor relative to the recorded monitor, none when it is elsewhere. Tests drive the
  // tracker with one of their own; by default the tracker thread asks the X server.
  using CursorReader = std::function<std::optional<MonitorPoint>()>;

  // `monitor`: the recorded monitor's name atom (DisplayInfo::monitor).
  InputTracker(int32_t displayId, uint32_t monitor, int32_t width, int32_t height, double scaleFactor,
               Clock clock = {}, CursorReader cursor = {});
  ~InputTracker();
  InputTracker(const InputTracker&) = delete;
  InputTracker& operator=(const InputTracker&) = delete;

  // Starts the tracker thread; does nothing when it already runs. Until BeginTake it keeps nothing
  // and asks the X server nothing, so that it may be started ahead of its take.
  void Start();
  // True once the thread listens to the buttons: a click from then on is seen.
  bool Listening() const { return listening_; }
  // True when it follows that monitor at that size, as a tracker made ahead must to serve a take.
  bool Fits(int32_t displayId, uint32_t monitor, int32_t width, int32_t height, double scaleFactor) const {
    return displayId == displayId_ && monitor == monitor_ && width == width_ && height == height_ &&
           scaleFactor == scaleFactor_;
  }
  // The time of the take's first video frame; only the first call counts.
  void BeginTake(double origin);
  // The marker's time, or none before the first frame.
  std::optional<double> MarkRetake();
  // Returns once the thread has ended.
  void Stop();
  // `videoChecksums`: those of the video packets the file holds so far (the take writer's).
  bool WriteSidecar(const std::string& sidecarPath, double durationSeconds, const std::vector<TakeGap>& gaps,
                    double leadInSeconds, std::vector<PacketGroupChecksum> videoChecksums = {});

  // What the tracker thread does every 16 ms and at each button event (a logical X button). Tests
  // with their own cursor reader call them without starting the thread.
  void CursorTick();
  void OnMouseButton(uint32_t button, bool pressed);

 private:
  void Run();
  std::optional<MonitorPoint> SampleCursor();
  // The time since the origin, when the take has begun and it is not negative. Lock held.
  std::optional<double> TakeTime(double now) const;
  bool Begun();

  const int32_t displayId_;
  const uint32_t monitor_;
  const int32_t width_;
  const int32_t height_;
  const double scaleFactor_;
  const Clock clock_;
  const CursorReader cursor_;

  std::mutex lock_;
  std::vector<CursorSample> cursorSamples_;
  std::vector<ClickEvent> clicks_;
  std::vector<TakeMarker> markers_;
  double origin_ = 0;
  bool active_ = false;

  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> listening_{false};
  X11PointerWatch* watch_ = nullptr;  // the thread's own, while it runs
};

}  // namespace orvane
