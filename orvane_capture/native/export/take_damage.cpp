/*
 * Gathers the stretches of a file that could not be decoded, moves them onto a take's timeline and
 * words the refusal of an export that would keep one. Mark leaves its list sorted and joined after
 * each call, DamageWithin shifts such a list and keeps what meets the spans, and
 * DamagedTakeMessage names the first passage of that result, with TakeClock writing the times.
 */
#include "take_damage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace orvane {
namespace {

constexpr double kTouching = 0.001;

}  // namespace

// NaN has no place in the sort order, so it is dropped here. An infinite `to` is kept and takes in
// whatever starts later; a `to` before `from` gives a passage of no length.
void DamageRecord::Mark(double from, double to) {
  if (!std::isfinite(from) || std::isnan(to)) return;
  passages_.push_back({from, std::max(from, to)});
  std::sort(passages_.begin(), passages_.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
  std::vector<DamagedPassage> joined;
  for (const DamagedPassage& passage : passages_) {
    // One passage to the user, who cuts it out in one go.
    if (!joined.empty() && passage.from <= joined.back().to + kOnePassageSeconds) {
      // The larger end counts, as a long passage may reach past the next: 2 to 3 and 3.8 to 5 join
      // into 2 to 5, but 2 to 9 and 4 to 5 stay 2 to 9.
      joined.back().to = std::max(joined.back().to, passage.to);
    } else {
      joined.push_back(passage);
    }
  }
  passages_ = std::move(joined);
}

std::vector<DamagedPassage> DamageWithin(const std::vector<DamagedPassage>& damage, double origin,
                                         const std::vector<TimeSpan>& spans, double takeSeconds) {
  std::vector<DamagedPassage> within;
  for (const DamagedPassage& found : damage) {
    const DamagedPassage passage{std::max(0.0, found.from - origin), found.to - origin};
    const bool meets = std::any_of(spans.begin(), spans.end(), [&](const TimeSpan& span) {
      const double end =
          span.end >= takeSeconds - kTouching ? std::numeric_limits<double>::infinity() : span.end;
      // Damage that only touches a span's edge (the key frame that ends it, say) is not in it.
      return passage.from < end - kTouching && passage.to > span.start + kTouching;
    });
    if (meets) within.push_back(passage);
  }
  std::sort(within.begin(), within.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
  return within;
}

std::string TakeClock(double seconds) {
  // Rounding comes first so that it carries: 59.96 becomes 600 tenths and reads 1:00,0, not
  // 0:60,0. The time must be finite.
  const auto tenths = static_cast<int64_t>(std::llround(std::max(seconds, 0.0) * 10));
  const int64_t wholeSeconds = tenths / 10;
  const int64_t hours = wholeSeconds / 3600;
  const int64_t minutes = wholeSeconds / 60 % 60;
  const int64_t rest = wholeSeconds % 60;
  char text[48];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld,%lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(rest), static_cast<long long>(tenths % 10));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld,%lld", static_cast<long long>(minutes), static_cast<long long>(rest),
                  static_cast<long long>(tenths % 10));
  }
  return text;
}

std::string DamagedTakeMessage(const std::vector<DamagedPassage>& within) {
  if (within.empty()) return {};
  const DamagedPassage& first = within.front();
  // Whole tenths that hold the passage, so that cutting them out leaves none of it.
  const double from = std::floor(first.from * 10) / 10;
  std::string message;
  if (std::isinf(first.to)) {
    message = "La prise est endommagée à partir de " + TakeClock(from) +
              " : la suite ne peut pas être lue. Seul ce qui précède peut être exporté.";
  } else {
    // 12.34 to 12.36 reads as 12.3 to 12.4. A passage of no length at 5.0 would start and end on
    // the same tenth, so it is given one: 5.0 to 5.1.
    const double to = std::max(std::ceil(first.to * 10) / 10, from + 0.1);
    message = "La prise est endommagée de " + TakeClock(from) + " à " + TakeClock(to);
    if (within.size() > 1) {
      message += " (et " + std::to_string(within.size() - 1) +
                 (within.size() == 2 ? " autre passage)" : " autres passages)");
    }
    message += " : ces images ne peuvent pas être décodées. Retirez ce passage pour exporter le reste de la prise.";
  }
  return message;
}

}  // namespace orvane
