/*
 * Keeps a short list of changed rectangles that never overlap one another. Every rectangle enters
 * through Add, which absorbs what it overlaps, so the other methods can treat the list as
 * disjoint. AlignedFor builds a second region through the same Add, since widening can make
 * separate rectangles meet.
 */
#include "damage_region.h"

#include <algorithm>

namespace orvane {
namespace {

bool Empty(const SourceRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// Strict comparisons: rectangles that only share an edge do not overlap and stay separate.
bool Overlap(const SourceRect& a, const SourceRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

SourceRect Bounds(const SourceRect& a, const SourceRect& b) {
  return SourceRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                    std::max(a.bottom, b.bottom)};
}

}  // namespace

DamageRegion DamageRegion::Whole(int width, int height) {
  DamageRegion region;
  region.Add(SourceRect{0, 0, width, height});
  return region;
}

void DamageRegion::Add(const SourceRect& rect) {
  if (Empty(rect)) return;
  SourceRect merged = rect;
  // Whatever the new rectangle overlaps becomes part of it; the result may overlap others again.
  for (bool grew = true; grew;) {
    // With (0,0,10,10) and (5,20,30,30) held, adding (20,5,25,25) absorbs the second into
    // (5,5,30,30), which now reaches the first, so another pass is needed.
    grew = false;
    for (auto it = rects_.begin(); it != rects_.end();) {
      if (Overlap(*it, merged)) {
        merged = Bounds(*it, merged);
        it = rects_.erase(it);
        grew = true;
      } else {
        ++it;
      }
    }
  }
  rects_.push_back(merged);
  if (rects_.size() > kMaxRects) {
    SourceRect all = rects_.front();
    for (const SourceRect& r : rects_) all = Bounds(all, r);
    rects_.assign(1, all);
  }
}

void DamageRegion::Add(const DamageRegion& other) {
  for (const SourceRect& rect : other.rects_) Add(rect);
}

long long DamageRegion::area() const {
  long long total = 0;
  // Widened before the multiplication, so that a large rectangle's area does not overflow int.
  for (const SourceRect& r : rects_) total += static_cast<long long>(r.right - r.left) * (r.bottom - r.top);
  return total;
}

DamageRegion DamageRegion::AlignedFor(int width, int height) const {
  DamageRegion aligned;
  for (const SourceRect& r : rects_) {
    SourceRect a;
    a.left = std::clamp(r.left, 0, width) & ~15;
    a.top = std::clamp(r.top, 0, height) & ~1;
    // Rounding up can pass the picture's edge, hence the outer min: at width 40, a right edge of
    // 33 becomes 48, then 40.
    a.right = std::min(width, (std::clamp(r.right, 0, width) + 15) & ~15);
    a.bottom = std::min(height, (std::clamp(r.bottom, 0, height) + 1) & ~1);
    aligned.Add(a);
  }
  return aligned;
}

}  // namespace orvane
