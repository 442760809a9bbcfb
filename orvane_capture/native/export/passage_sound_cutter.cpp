#include "passage_sound_cutter.h"

#include <algorithm>
#include <cmath>

namespace orvane {

PassageSoundCutter::PassageSoundCutter(double start, int64_t frames, int sampleRate)
    : start_(start),
      frames_(std::max<int64_t>(frames, 0)),
      sampleRate_(sampleRate),
      // Block times are rounded by the container: a block within 1 ms of where the last one ended
      // follows it without a gap.
      tolerance_(std::max(1, sampleRate / 1000)) {}

BlockPlacement PassageSoundCutter::Place(double time, int frames) {
  BlockPlacement placement;
  if (full() || frames <= 0) return placement;
  int64_t at = std::llround((time - start_) * sampleRate_);
  if (std::abs(at - written_) <= tolerance_) at = written_;
  if (at > written_) {
    placement.silence = std::min(at - written_, frames_ - written_);
    written_ += placement.silence;
    if (full()) return placement;
  }
  const int64_t skip = written_ - at;
  if (skip >= frames) return placement;
  placement.skip = static_cast<int>(skip);
  placement.take = static_cast<int>(std::min<int64_t>(frames - skip, frames_ - written_));
  written_ += placement.take;
  return placement;
}

int64_t SoundFramesUpTo(double pictureSeconds, int sampleRate) {
  return std::llround(std::max(pictureSeconds, 0.0) * sampleRate);
}

}  // namespace orvane
