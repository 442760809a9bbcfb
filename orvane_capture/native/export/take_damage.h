#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// A stretch of a media file that could not be decoded, in seconds; `to` is infinite when the file
// could not be read from `from` on.
struct DamagedPassage {
  double from = 0;
  double to = std::numeric_limits<double>::infinity();
  bool operator==(const DamagedPassage&) const = default;
};

// Damage this close to other damage belongs to the same passage.
inline constexpr double kOnePassageSeconds = 1.0;

// The damaged passages found while a file is read, in time order; those a second or less apart
// are joined.
class DamageRecord {
 public:
  void Mark(double from, double to);
  void MarkUnreadableFrom(double from) { Mark(from, std::numeric_limits<double>::infinity()); }
  const std::vector<DamagedPassage>& passages() const { return passages_; }

 private:
  std::vector<DamagedPassage> passages_;
};

// A passage of a file's timeline, in seconds.
struct TimeSpan {
  double start = 0;
  double end = 0;
};

// The damaged passages, moved by -origin onto the take's timeline, that meet one of the spans, in
// time order. A span that ends at the take's end (takeSeconds) runs on to the file's end, which
// damage may have hidden.
std::vector<DamagedPassage> DamageWithin(const std::vector<DamagedPassage>& damage, double origin,
                                         const std::vector<TimeSpan>& spans, double takeSeconds);

// "1:02,5": minutes, seconds and tenths of the take, hours in front when there are any.
std::string TakeClock(double seconds);

// The refusal of an export whose kept passages hold damage; names the first damaged passage.
std::string DamagedTakeMessage(const std::vector<DamagedPassage>& within);

}  // namespace orvane
