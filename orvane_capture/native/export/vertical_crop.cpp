/*
 * Moves a fixed-size crop window over a take so that it glides after the cursor. VerticalCrop and
 * ZoomedCrop only choose the size; the constructor rounds and bounds it, and Step moves the centre
 * and turns it into a pixel rectangle. Each Step starts from the centre and time the last one
 * left, so frames go in time order.
 */
#include "vertical_crop.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

constexpr double kNineBySixteen = 0.5625;
constexpr double kLongestStep = 0.1;     // seconds: after a cut the window glides, never jumps
constexpr double kGlideSeconds = 0.3;    // time constant of the glide
constexpr double kDeadZoneShare = 0.12;  // of the window's smaller side

// A zoom below 1, or none, shows the whole height.
double ZoomOrOne(double zoom) { return std::isfinite(zoom) ? std::max(zoom, 1.0) : 1.0; }

}  // namespace

// The size is rounded to whole pixels here, so the casts to int in Step lose nothing.
CursorCrop::CursorCrop(int sourceWidth, int sourceHeight, double cropWidth, double cropHeight)
    : sourceWidth_(std::max(sourceWidth, 0)),
      sourceHeight_(std::max(sourceHeight, 0)),
      cropWidth_(std::clamp(std::round(cropWidth), 0.0, sourceWidth_)),
      cropHeight_(std::clamp(std::round(cropHeight), 0.0, sourceHeight_)),
      centerX_(sourceWidth_ / 2),
      centerY_(sourceHeight_ / 2) {}

CursorCrop VerticalCrop(int sourceWidth, int sourceHeight, double zoom) {
  const double width = std::max(sourceWidth, 0);
  const double height = std::max(sourceHeight, 0) / ZoomOrOne(zoom);
  // A take too narrow for 9:16 keeps its full width and gives up height: 1080x2400 at zoom 1 would
  // need 1350 across, so the window becomes 1080x1920.
  if (width < height * kNineBySixteen) return CursorCrop(sourceWidth, sourceHeight, width, width / kNineBySixteen);
  return CursorCrop(sourceWidth, sourceHeight, height * kNineBySixteen, height);
}

CursorCrop ZoomedCrop(int sourceWidth, int sourceHeight, double zoom) {
  const double scale = ZoomOrOne(zoom);
  return CursorCrop(sourceWidth, sourceHeight, std::max(sourceWidth, 0) / scale, std::max(sourceHeight, 0) / scale);
}

SourceRect CursorCrop::Step(const std::optional<CursorPoint>& cursor, double t) {
  double dt = 0;
  if (std::isfinite(t)) {
    if (lastTime_) dt = t - *lastTime_;
    lastTime_ = t;
  }
  if (cursor && std::isfinite(cursor->x) && std::isfinite(cursor->y)) {
    // The first frame and a step back in time both give 0, which leaves the centre where it is.
    dt = std::clamp(dt, 0.0, kLongestStep);
    if (dt > 0) {
      const double dx = cursor->x - centerX_;
      const double dy = cursor->y - centerY_;
      const double distance = std::hypot(dx, dy);  // no overflow for far-off positions
      const double deadZone = kDeadZoneShare * std::min(cropWidth_, cropHeight_);
      if (distance > deadZone && std::isfinite(distance)) {
        // The share of the way covered in dt: about 0.054 for 1/60 s and 0.28 at the 0.1 s cap.
        // The exponential makes two short steps equal one long one while the cursor rests.
        const double k = 1 - std::exp(-dt / kGlideSeconds);
        // Only the distance beyond the dead zone is closed, so the window settles with the cursor
        // on the zone's edge instead of centred.
        const double s = (distance - deadZone) / distance;
        centerX_ += s * dx * k;
        centerY_ += s * dy * k;
      }
    }
  }
  // The stored centre itself is bounded, so the window leaves an edge as soon as the cursor turns
  // back. A 608 wide window in a 1920 wide take keeps its centre between 304 and 1616.
  if (centerX_ > sourceWidth_ - cropWidth_ / 2) {
    centerX_ = sourceWidth_ - cropWidth_ / 2;
  } else if (centerX_ < cropWidth_ / 2) {
    centerX_ = cropWidth_ / 2;
  }
  if (centerY_ > sourceHeight_ - cropHeight_ / 2) {
    centerY_ = sourceHeight_ - cropHeight_ / 2;
  } else if (centerY_ < cropHeight_ / 2) {
    centerY_ = cropHeight_ / 2;
  }

  const int width = static_cast<int>(cropWidth_);
  const int height = static_cast<int>(cropHeight_);
  SourceRect rect;
  rect.left = static_cast<int>(std::lround(centerX_ - cropWidth_ / 2));
  rect.top = static_cast<int>(std::lround(centerY_ - cropHeight_ / 2));
  // Whole pixels can round a window at the edge one pixel outside the take.
  rect.left = std::clamp(rect.left, 0, std::max(static_cast<int>(sourceWidth_) - width, 0));
  rect.top = std::clamp(rect.top, 0, std::max(static_cast<int>(sourceHeight_) - height, 0));
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  return rect;
}

}  // namespace orvane
