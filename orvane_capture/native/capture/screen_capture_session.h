#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "damage_region.h"
#include "frame_grid.h"
#include <orvane_capture/native/foundation/media_types.h>

namespace orvane {

// Captures one X11 monitor for one take, on a thread of its own with its own X connection. A frame
// arrives when the monitor's pixels change (XDamage), or the pointer moves or changes over it when the
// cursor is captured, at most fps times a second; it is grabbed straight into a shared-memory segment
// and kept in a single slot with its capture time, which the encoder reads on every tick. Once the
// take's frame times are set, each frame's picture is grabbed just before its own time.
class ScreenCaptureSession {
 public:
  // kOnChange grabs from the start; kStandingBy opens everything and fills its segments once, then
  // grabs only when asked (TakeFreshFrame) until SetFrameGrid: a session made ready ahead of a take.
  enum class Grabs { kOnChange, kStandingBy };

  ScreenCaptureSession();
  ~ScreenCaptureSession();
  ScreenCaptureSession(const ScreenCaptureSession&) = delete;
  ScreenCaptureSession& operator=(const ScreenCaptureSession&) = delete;

  // Starts on the monitor of that id (X11MonitorId, platform/x11/monitors.h) of $DISPLAY. False when
  // the monitor does not exist or the capture cannot start. onClosed is called at most once, on the
  // capture thread, when the monitor goes away or the X server is lost; it must not call Stop.
  bool Start(uint32_t monitorId, bool captureCursor, std::function<void()> onClosed, int fps = 60,
             Grabs grabs = Grabs::kOnChange);

  // What a lost monitor calls from now on; false, and nothing replaced, once the capture has closed.
  bool SetOnClosed(std::function<void()> onClosed);
  // Whether the pointer is drawn into the grabs from now on; a session started without the cursor
  // cannot take it up. Any thread, between Start and Stop.
  void SetCaptureCursor(bool captureCursor);
  uint32_t MonitorId() const { return monitorId_; }
  int Fps() const { return fps_; }
  // Started with the cursor: SetCaptureCursor can turn it on and off.
  bool CanDrawCursor() const { return cursorSelected_; }

  // Ends the capture and drops the newest frame. Waits for the capture thread, so no callback runs
  // once it returns. Called once before destroying a started session.
  void Stop();

  // The encoder's hand-over, under the session lock: `frame` becomes a counted reference to the newest
  // frame (BGR0, the grab's own memory), `time` its capture time (NowSeconds), and framePending is
  // cleared. False while no frame has arrived. `changed`, when given, receives what differs from
  // the frame of the previous hand-over (the whole frame the first time); empty when it is the same.
  // `began`, when given, receives when that frame's grab began: the screen it shows is the screen
  // from then.
  bool TakeLatestFrame(AVFrame* frame, double* time, DamageRegion* changed = nullptr, double* began = nullptr);

  // Grabs the screen as it is now, changed or not, and hands that picture over as TakeLatestFrame
  // does once it is in: false when none whose grab began after this call came by `deadline`.
  bool TakeFreshFrame(double deadline, AVFrame* frame, double* began, DamageRegion* changed);

  // The take's frames come at firstFrameTime + k * framePeriod (NowSeconds): from now on a changed
  // screen is grabbed shortly before the next of those times, also by a session standing by. Any
  // thread, between Start and Stop.
  void SetFrameGrid(double firstFrameTime, double framePeriod);

  // Returns once the grab under way, if any, has ended, or at `deadline` (NowSeconds): a frame's
  // tick waits so for the picture being grabbed for it.
  void AwaitGrabUnderWay(double deadline);

  // The monitor's size when the capture started.
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Frames grabbed, and frames overwritten before the encoder took them.
  int64_t Captured() const { return captured_.load(); }
  int64_t Replaced() const { return replaced_.load(); }

 private:
  struct X11State;

  void Run();
  void Publish(FramePtr frame, double began, double time, const DamageRegion& changed);
  bool HandOverLocked(AVFrame* frame, double* time, DamageRegion* changed, double* began);
  std::optional<FrameGrid> Grid();
  void SetGrabbing(bool grabbing);
  void WarmUpSegments();
  void Wake();

  std::unique_ptr<X11State> x11_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  bool cursorSelected_ = false;  // the server tells the pointer's changes
  std::atomic<bool> captureCursor_{false};
  std::atomic<bool> standingBy_{false};
  uint32_t monitorId_ = 0;
  int fps_ = 60;
  double frameInterval_ = 1.0 / 60;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::mutex closedLock_;  // guards the two members that follow
  std::function<void()> onClosed_;
  bool closed_ = false;

  std::mutex gridLock_;  // guards grid_, set by the encoder's side and read by the capture thread
  std::optional<FrameGrid> grid_;

  std::mutex lock_;  // guards the seven members that follow
  FramePtr latestFrame_;
  double latestTime_ = 0;
  double latestBegan_ = 0;
  bool framePending_ = false;
  DamageRegion changed_;  // since the last hand-over
  bool grabbing_ = false;
  int64_t grabsEnded_ = 0;
  std::condition_variable grabDone_;

  std::atomic<bool> grabRequested_{false};  // a grab now, whether or not the screen changed
  std::atomic<bool> firstFrameLogged_{false};
  std::atomic<int64_t> captured_{0};
  std::atomic<int64_t> replaced_{0};
};

}  // namespace orvane
