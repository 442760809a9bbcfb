#pragma once

#include <optional>

#include "take_metadata.h"
#include "video_converter.h"

namespace orvane {

// The 9:16 window of a vertical export, in the take's pixels: its size is fixed by the zoom, and its
// centre glides after the cursor, never moving while the cursor stays near it.
class VerticalCrop {
 public:
  VerticalCrop(int sourceWidth, int sourceHeight, double zoom);

  // The window for the frame at take time t, the cursor there or absent; always inside the take.
  SourceRect Step(const std::optional<CursorPoint>& cursor, double t);

  double cropWidth() const { return cropWidth_; }
  double cropHeight() const { return cropHeight_; }
  double centerX() const { return centerX_; }
  double centerY() const { return centerY_; }

 private:
  double sourceWidth_;
  double sourceHeight_;
  double cropWidth_ = 0;
  double cropHeight_ = 0;
  double centerX_;
  double centerY_;
  std::optional<double> lastTime_;
};

}  // namespace orvane
