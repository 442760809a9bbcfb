#pragma once

#include <vector>

#include "video_converter.h"

namespace orvane {

// The parts of a picture that changed since another one: a few rectangles, merged where they
// overlap and into their bounding box when there are too many to be worth telling apart.
class DamageRegion {
 public:
  // The whole of a width x height picture.
  static DamageRegion Whole(int width, int height);

  // An empty rectangle is ignored.
  void Add(const SourceRect& rect);
  void Add(const DamageRegion& other);
  void Clear() { rects_.clear(); }
  bool empty() const { return rects_.empty(); }
  const std::vector<SourceRect>& rects() const { return rects_; }
  // Pixels covered, counting overlaps once per rectangle.
  long long area() const;

  // The rectangles clipped to a width x height picture and widened to whole blocks of NV12: even
  // rows, and columns on multiples of 16 so that every row of the conversion starts aligned.
  DamageRegion AlignedFor(int width, int height) const;

 private:
  static constexpr size_t kMaxRects = 8;
  std::vector<SourceRect> rects_;
};

}  // namespace orvane
