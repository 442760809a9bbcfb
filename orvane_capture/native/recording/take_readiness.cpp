/*
 * Holds at most one sound stream, screen capture, encoder and input tracker between takes. The
 * Prepare methods keep an object that still fits and replace one that doesn't. The Take methods
 * move the object out of its member before checking it, so a mismatch destroys it and leaves the
 * slot empty. Nothing here locks, so the calls must stay on one thread.
 */
#include "take_readiness.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <orvane_capture/native/audio/audio_capture.h>
#include <orvane_capture/native/capture/screen_capture_session.h>
#include <orvane_capture/native/input/displays.h>
#include <orvane_capture/native/input/input_tracker.h>
#include "screen_capture_support.h"

namespace orvane {

TakeReadiness::TakeReadiness() = default;
TakeReadiness::~TakeReadiness() = default;

void TakeReadiness::PrepareSound(const std::string& source_id) {
  if (source_id.empty()) {
    sound_.reset();
    return;
  }
  if (sound_ && sound_->preparedFor() == source_id && sound_->RecordsFrom(source_id)) return;
  // The old stream goes before the new one is opened.
  sound_.reset();
  sound_ = std::make_unique<AudioCapture>();
  // A failed preparation leaves no stream, and the take then starts its own.
  if (!sound_->Prepare(source_id)) sound_.reset();
}

void TakeReadiness::PrepareVideo(std::optional<int32_t> display_id, int fps) {
  // Tested before the clamp below, which would turn 0 into 1.
  if (fps <= 0) {
    ReleaseVideo();
    return;
  }
  // Heard once now, the server's support for the capture is not asked again at the press.
  ScreenCaptureSupported();
  const std::vector<DisplayInfo> displays = ListDisplays();
  // Without an id the first display listed matches, the same one StartTake picks.
  auto display = std::find_if(displays.begin(), displays.end(),
                              [&](const DisplayInfo& d) { return !display_id || d.id == *display_id; });
  if (display == displays.end()) {
    ReleaseVideo();
    return;
  }
  // StartTake clamps the same way, so a request for 240 becomes 120 on both sides and the encoder
  // still fits.
  fps = std::clamp(fps, 1, 120);
  PrepareCapture(static_cast<uint32_t>(display->id), fps);
  // The capture's size is the monitor's in pixels, which the display lists in logical ones.
  const int width = static_cast<int>(std::lround(display->width * display->scaleFactor)) / 2 * 2;
  // Rounded down to even, as StartTake does with the session's size: 900 at a scale of 1.25 gives
  // 1125, then 1124. A different rounding would make the encoder and tracker miss their take.
  const int height = static_cast<int>(std::lround(display->height * display->scaleFactor)) / 2 * 2;
  if (!tracker_ || !tracker_->Fits(display->id, display->monitor, width, height, display->scaleFactor)) {
    tracker_ = std::make_unique<InputTracker>(display->id, display->monitor, width, height, display->scaleFactor);
    tracker_->Start();
  }
  if (encoder_ && encoder_->Fits(width, height, fps)) return;
  encoder_ = std::make_unique<ReadyEncoder>(width, height, fps, encoder_workers_);
}

void TakeReadiness::ReleaseVideo() {
  capture_.reset();
  encoder_.reset();
  tracker_.reset();
}

void TakeReadiness::PrepareCapture(uint32_t monitor_id, int fps) {
  // Clearing the callback comes last and doubles as the test that the capture is still open.
  if (capture_ && capture_->MonitorId() == monitor_id && capture_->Fps() == fps && capture_->SetOnClosed(nullptr)) {
    return;
  }
  // The old session's X resources go before the new one's are made.
  capture_.reset();
  // The second try, without the cursor, gives a capture that only a take without the pointer can
  // use.
  for (const bool cursor : {true, false}) {
    auto session = std::make_unique<ScreenCaptureSession>();
    if (session->Start(monitor_id, cursor, nullptr, fps, ScreenCaptureSession::Grabs::kStandingBy)) {
      capture_ = std::move(session);
      return;
    }
  }
}

std::unique_ptr<ScreenCaptureSession> TakeReadiness::TakeCapture(uint32_t monitor_id, bool capture_cursor,
                                                                 std::function<void()> on_closed) {
  std::unique_ptr<ScreenCaptureSession> ready = std::move(capture_);
  // The rate isn't compared, since the take sets its own frame grid.
  if (!ready || ready->MonitorId() != monitor_id || (capture_cursor && !ready->CanDrawCursor())) return nullptr;
  if (!ready->SetOnClosed(std::move(on_closed))) return nullptr;
  ready->SetCaptureCursor(capture_cursor);
  return ready;
}

std::unique_ptr<InputTracker> TakeReadiness::TakeTracker(const DisplayInfo& display, int width, int height) {
  std::unique_ptr<InputTracker> ready = std::move(tracker_);
  if (ready && ready->Fits(display.id, display.monitor, width, height, display.scaleFactor)) return ready;
  // The mismatched tracker is destroyed by this assignment, before the new one starts.
  ready = std::make_unique<InputTracker>(display.id, display.monitor, width, height, display.scaleFactor);
  ready->Start();
  return ready;
}

void TakeReadiness::KeepSound(std::unique_ptr<AudioCapture> sound) {
  // The source isn't checked here; OpenSound compares it when the stream is taken.
  if (!sound_) sound_ = std::move(sound);
}

std::unique_ptr<AudioCapture> TakeReadiness::TakeSound() { return std::move(sound_); }

CodecContextPtr TakeReadiness::TakeEncoder(int width, int height, int fps) {
  const std::unique_ptr<ReadyEncoder> ready = std::move(encoder_);
  if (!ready || !ready->Fits(width, height, fps)) return nullptr;
  return ready->Take();
}

}  // namespace orvane
