#pragma once

#include <optional>

#include <orvane_capture/native/foundation/take_metadata.h>
#include <orvane_capture/native/capture/video_converter.h>

namespace orvane {

// A window of fixed size in the take's pixels whose centre glides after the cursor, never moving
// while the cursor stays near it: the frame of vertical exports and of mouse-follow ones.
class CursorCrop {
 public:
  // The window is at most the take's size and starts centred.
  CursorCrop(int sourceWidth, int sourceHeight, double cropWidth, double cropHeight);

  // The window for the frame at take time t, the cursor there or absent; always inside the take.
  SourceRect Step(const std::optional<CursorPoint>& cursor, double t);

  double cropWidth() const { return cropWidth_; }
  double cropHeight() const { return cropHeight_; }
  double centerX() const { return centerX_; }
  double centerY() const { return centerY_; }

 private:
  double sourceWidth_;
  double sourceHeight_;
  double cropWidth_;
  double cropHeight_;
  double centerX_;
  double centerY_;
  std::optional<double> lastTime_;
};

// The 9:16 window of a vertical export: its height is the take's divided by the zoom.
CursorCrop VerticalCrop(int sourceWidth, int sourceHeight, double zoom);

// The window of a landscape mouse-follow export: the take's shape, each side divided by the zoom.
CursorCrop ZoomedCrop(int sourceWidth, int sourceHeight, double zoom);

}  // namespace orvane
