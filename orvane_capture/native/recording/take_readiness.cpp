#include "take_readiness.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <orvane_capture/native/audio/audio_capture.h>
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
  // Opened again even for the same source: the default sink, whose monitor it records, may have changed.
  sound_ = std::make_unique<AudioCapture>();
  if (!sound_->Prepare(source_id)) sound_.reset();
}

void TakeReadiness::PrepareVideo(std::optional<int32_t> display_id, int fps) {
  if (fps <= 0) {
    encoder_.reset();
    tracker_.reset();
    return;
  }
  // Heard once now, the server's support for the capture is not asked again at the press.
  ScreenCaptureSupported();
  const std::vector<DisplayInfo> displays = ListDisplays();
  auto display = std::find_if(displays.begin(), displays.end(),
                              [&](const DisplayInfo& d) { return !display_id || d.id == *display_id; });
  if (display == displays.end()) {
    encoder_.reset();
    tracker_.reset();
    return;
  }
  // The capture's size is the monitor's in pixels, which the display lists in logical ones.
  const int width = static_cast<int>(std::lround(display->width * display->scaleFactor)) / 2 * 2;
  const int height = static_cast<int>(std::lround(display->height * display->scaleFactor)) / 2 * 2;
  if (!tracker_ || !tracker_->Fits(display->id, display->monitor, width, height, display->scaleFactor)) {
    tracker_ = std::make_unique<InputTracker>(display->id, display->monitor, width, height, display->scaleFactor);
    tracker_->Start();
  }
  fps = std::clamp(fps, 1, 120);
  if (encoder_ && encoder_->Fits(width, height, fps)) return;
  encoder_ = std::make_unique<ReadyEncoder>(width, height, fps, encoder_workers_);
}

std::unique_ptr<InputTracker> TakeReadiness::TakeTracker(const DisplayInfo& display, int width, int height) {
  std::unique_ptr<InputTracker> ready = std::move(tracker_);
  if (ready && ready->Fits(display.id, display.monitor, width, height, display.scaleFactor)) return ready;
  ready = std::make_unique<InputTracker>(display.id, display.monitor, width, height, display.scaleFactor);
  ready->Start();
  return ready;
}

std::unique_ptr<AudioCapture> TakeReadiness::TakeSound() { return std::move(sound_); }

CodecContextPtr TakeReadiness::TakeEncoder(int width, int height, int fps) {
  const std::unique_ptr<ReadyEncoder> ready = std::move(encoder_);
  if (!ready || !ready->Fits(width, height, fps)) return nullptr;
  return ready->Take();
}

}  // namespace orvane
