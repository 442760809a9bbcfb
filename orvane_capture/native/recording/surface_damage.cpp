/*
 * Merges the changes a surface missed, found by picture number relative to first_.
 */
#include "surface_damage.h"

namespace orvane {

void SurfaceDamage::Taken(const DamageRegion& changed) {
  ++newest_;
  changes_.push_back(changed);
  if (changes_.size() > kKept) {
    changes_.pop_front();
    ++first_;
  }
}

std::optional<DamageRegion> SurfaceDamage::Needed(int surface) const {
  const int64_t held = holds_[surface];
  if (held < 0 || held + 1 < first_) return std::nullopt;
  DamageRegion needed;
  // Holding picture 4 with 7 the newest, it adds 5, 6 and 7; an up-to-date surface gets an empty
  // region.
  for (int64_t picture = held + 1; picture <= newest_; ++picture) needed.Add(changes_[picture - first_]);
  return needed;
}

}  // namespace orvane
