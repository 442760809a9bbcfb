/*
 * Paints fading rings over a picture's own pixels with cairo, from a list of presses kept sorted
 * by time. Build must run first, since it sets the list and the scale that drawing uses. For a
 * given time, a binary search skips the rings that are over, and drawing walks on from there until
 * it meets a press that has not happened yet.
 */
#include "click_rings.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include <orvane_capture/native/foundation/diagnostics_log.h>

namespace orvane {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};

bool IsFinite(const RingClick& click) {
  return std::isfinite(click.t) && std::isfinite(click.x) && std::isfinite(click.y);
}

}  // namespace

// The search and the early end of the drawing loop both rest on this sort. A scale that is below 1
// or not finite becomes 1, and the result is true even when no click is left.
bool ClickRings::Build(double scale, std::vector<RingClick> clicks) {
  scale_ = std::isfinite(scale) ? std::max(scale, 1.0) : 1.0;
  std::erase_if(clicks, [](const RingClick& click) { return !IsFinite(click); });
  std::stable_sort(clicks.begin(), clicks.end(), [](const RingClick& a, const RingClick& b) { return a.t < b.t; });
  clicks_ = std::move(clicks);
  return true;
}

std::vector<RingClick>::const_iterator ClickRings::FirstNotOver(double t) const {
  // Sorted by time, the presses are also sorted by the end of their rings.
  return std::partition_point(clicks_.begin(), clicks_.end(),
                              [t](const RingClick& click) { return click.t + kLifeSeconds < t; });
}

bool ClickRings::AliveAt(double t) const {
  const auto first = FirstNotOver(t);
  // If the first ring not yet over starts after t, so do those behind it. With presses at 1.0 and
  // 2.0, t = 1.5 finds the second and answers false.
  return first != clicks_.end() && first->t <= t;
}

bool ClickRings::Draw(AVFrame& surface, double t, const RingTransform& transform) {
  if (clicks_.empty() || surface.data[0] == nullptr || surface.format != AV_PIX_FMT_BGRA) return false;
  if (!AliveAt(t)) return false;
  // BGRA bytes are cairo's native-endian RGB24 on this little-endian platform; alpha is ignored.
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> target(cairo_image_surface_create_for_data(
      surface.data[0], CAIRO_FORMAT_RGB24, surface.width, surface.height, surface.linesize[0]));
  std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(target.get()));
  if (const cairo_status_t status = cairo_status(context.get()); status != CAIRO_STATUS_SUCCESS) {
    DiagnosticsLog(std::string("clicks: no render target: ") + cairo_status_to_string(status));
    return false;
  }
  cairo_set_antialias(context.get(), CAIRO_ANTIALIAS_DEFAULT);
  cairo_matrix_t matrix;
  // Radii and line widths are given in take pixels too, so this matrix scales them along with the
  // positions.
  cairo_matrix_init(&matrix, transform.sx, 0, 0, transform.sy, transform.dx, transform.dy);
  cairo_set_matrix(context.get(), &matrix);
  for (auto click = FirstNotOver(t); click != clicks_.end() && click->t <= t; ++click) {
    DrawRing(context.get(), *click, t);
  }
  // Cairo may hold drawing back; the flush completes it in the frame's memory before the caller
  // reads the pixels.
  cairo_surface_flush(target.get());
  if (const cairo_status_t status = cairo_status(context.get()); status != CAIRO_STATUS_SUCCESS) {
    DiagnosticsLog(std::string("clicks: drawing failed: ") + cairo_status_to_string(status));
    return false;
  }
  return true;
}

void ClickRings::DrawRing(cairo_t* target, const RingClick& click, double t) const {
  const double p = std::clamp((t - click.t) / kLifeSeconds, 0.0, 1.0);
  const double u = 1 - p;
  const double alpha = std::pow(u, 1.6);
  // The radius grows fast, then slows: 13 at the press, about 41.9 halfway and 46 at the end,
  // times the scale. Opacity halfway is 0.5^1.6, about 0.33.
  const double radius = (13 + 33 * (1 - u * u * u)) * scale_;
  const double red = click.secondary ? 1.0 : 0.49;
  const double green = click.secondary ? 0.62 : 0.36;
  const double blue = click.secondary ? 0.2 : 1.0;

  cairo_new_path(target);
  cairo_arc(target, click.x, click.y, radius, 0, 2 * std::numbers::pi);
  cairo_set_source_rgba(target, red, green, blue, 0.18 * alpha);
  // The path is kept so that the stroke below outlines the same circle; the stroke then clears it
  // for the centre dot.
  cairo_fill_preserve(target);
  cairo_set_source_rgba(target, red, green, blue, 0.95 * alpha);
  cairo_set_line_width(target, 3 * scale_);
  cairo_stroke(target);

  cairo_arc(target, click.x, click.y, 3 * scale_, 0, 2 * std::numbers::pi);
  cairo_set_source_rgba(target, 1, 1, 1, 0.9 * alpha);
  cairo_fill(target);
}

}  // namespace orvane
