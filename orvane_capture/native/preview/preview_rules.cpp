/*
 * Turns a preview's channel arguments into a trim, a sorted skip list or a seek target, then
 * decides from them where playing starts, where the playhead rests and when it must jump or pause.
 * Nothing is stored here: the caller passes the position, trim and skips to each call.
 * KeptPosition walks the skips once, so it needs the order ParsePreviewSkips gives them.
 */
#include "preview_rules.h"

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// Only a finite double counts: the player is told 1 from 1.0, and an integer reads as 0.
double DoubleOrZero(const EncodableMap& map, const char* key) {
  const EncodableValue* value = map.Find(key);
  const double* number = value ? value->GetIf<double>() : nullptr;
  return number && std::isfinite(*number) ? *number : 0;
}

}  // namespace

std::optional<PreviewTrim> ParsePreviewTrim(const EncodableValue& arguments, double duration) {
  const auto* map = arguments.GetIf<EncodableMap>();
  if (!map) return std::nullopt;
  PreviewTrim trim;
  trim.in = std::max(DoubleOrZero(*map, "inSeconds"), 0.0);
  const double out = DoubleOrZero(*map, "outSeconds");
  trim.out = out > trim.in ? out : duration;
  return trim;
}

std::vector<PreviewSkip> ParsePreviewSkips(const EncodableValue& arguments) {
  std::vector<PreviewSkip> skips;
  const auto* list = arguments.GetIf<EncodableList>();
  if (!list) return skips;
  for (const EncodableValue& entry : *list) {
    const auto* map = entry.GetIf<EncodableMap>();
    if (!map) continue;
    const PreviewSkip skip{DoubleOrZero(*map, "startSeconds"), DoubleOrZero(*map, "endSeconds")};
    // A map without either key reads as 0 to 0 and is dropped; one with only an end of 3 skips 0
    // to 3.
    if (skip.start < skip.end) skips.push_back(skip);
  }
  std::stable_sort(skips.begin(), skips.end(), [](const PreviewSkip& a, const PreviewSkip& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
  });
  return skips;
}

std::optional<double> ParseSeekTarget(const EncodableValue& arguments, double duration) {
  const double* seconds = arguments.GetIf<double>();
  if (!seconds || !std::isfinite(*seconds)) return std::nullopt;
  // The inner max keeps the bounds in order for a negative duration, as std::clamp requires.
  return std::clamp(*seconds, 0.0, std::max(duration, 0.0));
}

double PlayStartPosition(double position, const PreviewTrim& trim) {
  // For a trim of 2 to 10, play at 9.96 restarts at 2, while 9.9 carries on.
  return position >= trim.out - 0.05 || position < trim.in ? trim.in : position;
}

double KeptPosition(double position, const PreviewTrim& trim, const std::vector<PreviewSkip>& skips) {
  // Sorted by start: a skip that ends where the next begins hands the playhead on to it.
  for (const PreviewSkip& skip : skips) {
    // The playhead only moves forward: from 1.5, skips 1 to 4 and 2 to 3 give 4.
    if (skip.start <= position && skip.end > position) position = skip.end;
  }
  // An end not after the start, like the default 0 to 0, sets no limit; otherwise it would pull
  // the playhead back to 0.
  return trim.out > trim.in ? std::min(position, trim.out) : position;
}

TrimAndSkipAction EnforceTrimAndSkips(double position, const PreviewTrim& trim, const std::vector<PreviewSkip>& skips) {
  using Kind = TrimAndSkipAction::Kind;
  if (trim.out > trim.in && position >= trim.out) return {Kind::pauseAt, trim.out};
  for (const PreviewSkip& skip : skips) {
    // With a skip of 8 to 12 and a trim end of 10, this seeks to 10, where the next call pauses.
    if (skip.start <= position && skip.end > position) return {Kind::seekTo, std::min(skip.end, trim.out)};
  }
  return {};
}

bool TickDue(double position, bool playing, double lastPosition, bool lastPlaying) {
  // Small steps add up only while the caller leaves lastPosition alone: from 1.000, 1.005 is not
  // due but 1.010 is.
  return std::abs(position - lastPosition) > 0.008 || playing != lastPlaying;
}

}  // namespace orvane
