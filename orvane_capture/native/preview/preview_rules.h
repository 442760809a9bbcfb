#pragma once

#include <optional>
#include <vector>

#include <engine/encodable_value.h>

namespace orvane {

// A span of a take jumped over by the preview, in seconds; `start` < `end`.
struct PreviewSkip {
  double start = 0;
  double end = 0;
  bool operator==(const PreviewSkip&) const = default;
};

struct PreviewTrim {
  double in = 0;
  double out = 0;
  bool operator==(const PreviewTrim&) const = default;
};

// "setTrim": {"inSeconds", "outSeconds"} (a key that is absent, not a double or not finite counts
// as 0); the end falls back to the whole take unless it lies after the start. None when the
// argument is not a map.
std::optional<PreviewTrim> ParsePreviewTrim(const engine::EncodableValue& arguments, double duration);

// "setSkips": the maps of the list whose start lies before their end, sorted by start, then end;
// anything but a list gives none.
std::vector<PreviewSkip> ParsePreviewSkips(const engine::EncodableValue& arguments);

// "seek": the bare finite double clamped to [0, duration]; none for any other argument.
std::optional<double> ParseSeekTarget(const engine::EncodableValue& arguments, double duration);

// Where "play" starts: from the trim's start when the playhead is before it or within 50 ms of
// the trim's end (or after it); otherwise where it is.
double PlayStartPosition(double position, const PreviewTrim& trim);

// Where a playhead at `position` rests so as to show a kept picture: past every skip that holds it
// (start <= position < end), at most at the trim's end.
double KeptPosition(double position, const PreviewTrim& trim, const std::vector<PreviewSkip>& skips);

// What a playing preview does at `position` to keep inside its trim and out of its skips.
struct TrimAndSkipAction {
  enum class Kind { none, pauseAt, seekTo };
  Kind kind = Kind::none;
  double position = 0;  // where the playhead goes, for pauseAt and seekTo
  bool operator==(const TrimAndSkipAction&) const = default;
};
// At or after the trim's end (when it lies after the start): pause there. Otherwise inside a
// skip (start <= position < end): jump to the smaller of its end and the trim's end; one skip
// per call, the first in sorted order.
TrimAndSkipAction EnforceTrimAndSkips(double position, const PreviewTrim& trim, const std::vector<PreviewSkip>& skips);

// A tick is due when the playhead moved by more than 8 ms or the play state changed.
bool TickDue(double position, bool playing, double lastPosition, bool lastPlaying);

}  // namespace orvane
