#pragma once

#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

typedef struct _cairo cairo_t;

namespace orvane {

// A mouse press to show: take time, position in take pixels, and whether it was not the left button.
struct RingClick {
  double t = 0;
  double x = 0;
  double y = 0;
  bool secondary = false;
};

// Maps take pixels to output pixels: x' = sx x + dx, y' = sy y + dy.
struct RingTransform {
  double sx = 1;
  double sy = 1;
  double dx = 0;
  double dy = 0;
};

// Draws the rings of an export's mouse presses onto its BGRA pictures: each ring grows and fades
// over 0.45 seconds from the press.
class ClickRings {
 public:
  static constexpr double kLifeSeconds = 0.45;

  // Takes the clicks over, sorted by time; `scale` (the display's) is at least 1. Clicks whose
  // time or position is not finite are left out.
  bool Build(double scale, std::vector<RingClick> clicks);
  bool empty() const { return clicks_.empty(); }
  // Some ring is alive at take time t.
  bool AliveAt(double t) const;

  // Draws the rings alive at t on `surface` (BGRA; its alpha is left alone). False when nothing
  // was drawn.
  bool Draw(AVFrame& surface, double t, const RingTransform& transform);
  void DrawRing(cairo_t* target, const RingClick& click, double t) const;

 private:
  std::vector<RingClick>::const_iterator FirstNotOver(double t) const;

  std::vector<RingClick> clicks_;
  double scale_ = 1;
};

}  // namespace orvane
