/*
 * Turns a take's sound into a list of loudness levels and finds in it where audible sound begins.
 * Samples build up a running sum of squares that is closed into one level per full window, and
 * Finish closes a partial one, so it has to come after the last Add.
 */
#include "leading_silence.h"

#include <algorithm>
#include <cmath>

namespace orvane {

void SoundLevelMeter::Add(const float* samples, size_t count) {
  for (size_t index = 0; index < count && !Full(); ++index) {
    sumOfSquares_ += double{samples[index]} * samples[index];
    ++inWindow_;
    if (inWindow_ == kWindow) Measure();
  }
}

void SoundLevelMeter::Finish() {
  if (inWindow_ > 0 && !Full()) Measure();
}

void SoundLevelMeter::Measure() {
  levels_.push_back({startTime_ + static_cast<double>(samplesSeen_) / kSampleRate,
                     std::sqrt(sumOfSquares_ / static_cast<double>(inWindow_))});
  // Advanced only after the level took its start time from it: the third window starts at 640 /
  // 16000 = 0.04 s.
  samplesSeen_ += inWindow_;
  sumOfSquares_ = 0;
  inWindow_ = 0;
}

double LeadingSilenceSeconds(const std::vector<SoundLevel>& levels) {
  if (levels.size() < 4) return 0;
  std::vector<double> sorted;
  sorted.reserve(levels.size());
  for (const SoundLevel& level : levels) sorted.push_back(level.rms);
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  const double quiet = sorted[n / 10];
  const double loud = sorted[n * 85 / 100];
  // With a quiet level of 0.001 the threshold is 0.004, so a first louder window at 1.02 s gives
  // 0.87. The floor keeps digital silence from making the threshold 0.
  const double threshold = 4 * std::max(quiet, 0.000001);
  if (threshold > std::max(loud, 0.000001)) return 0;
  for (const SoundLevel& level : levels) {
    if (level.rms > threshold) return std::max(0.0, level.time - 0.15);
  }
  return 0;
}

}  // namespace orvane
