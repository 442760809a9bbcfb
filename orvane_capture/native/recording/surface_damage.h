#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include <orvane_capture/native/capture/damage_region.h>

namespace orvane {

// Which part of each encoder surface is out of date. Pictures taken from the capture are numbered;
// each comes with what changed since the one before it, and each surface remembers the picture it
// holds, so a surface is brought up to date by converting only what changed since its picture.
class SurfaceDamage {
 public:
  explicit SurfaceDamage(int surfaces) : holds_(surfaces, -1) {}

  // A new picture, with what differs from the previous one.
  void Taken(const DamageRegion& changed);
  // What must be converted into `surface` for it to show the newest picture; none when the whole
  // picture must (the surface holds nothing yet, or a picture older than the changes kept).
  std::optional<DamageRegion> Needed(int surface) const;
  // `surface` now shows the newest picture, or is in an unknown state after a failed conversion.
  void Converted(int surface) { holds_[surface] = newest_; }
  void Lost(int surface) { holds_[surface] = -1; }
  // The picture each surface holds, -1 for none.
  const std::vector<int64_t>& holds() const { return holds_; }

 private:
  // Enough to bring up to date a surface that sat in the encoder's queue while it was full.
  static constexpr size_t kKept = 32;
  std::vector<int64_t> holds_;
  std::deque<DamageRegion> changes_;  // changes_[k]: picture first_ + k against the one before it
  int64_t first_ = 0;
  int64_t newest_ = -1;
};

}  // namespace orvane
