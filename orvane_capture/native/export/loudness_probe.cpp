/*
 * Measures interleaved samples block by block, then reads the noise floor and speech level off the
 * sorted block loudness, with the peak tracked per sample; Init discards any earlier measurement.
 */
#include "loudness_probe.h"

#include <algorithm>
#include <cmath>

namespace orvane {

void LoudnessProbe::Init(int channels, int sampleRate, HighPassSetting highPass) {
  channels_ = std::max(channels, 1);
  highPass_.clear();
  // Each channel keeps its own filter history, so every block fed must start on the first channel.
  if (highPass.on) highPass_.assign(static_cast<size_t>(channels_), Biquad::HighPass(highPass.cornerHz, sampleRate));
  peak_ = 0;
  blockRms_.clear();
}

void LoudnessProbe::Feed(const float* samples, size_t count) {
  if (count == 0) return;
  double sumOfSquares = 0;
  for (size_t index = 0; index < count; ++index) {
    double x = samples[index];
    if (!highPass_.empty()) x = highPass_[index % static_cast<size_t>(channels_)].Process(x);
    peak_ = std::max(peak_, std::abs(x));
    sumOfSquares += x * x;
  }
  blockRms_.push_back(std::sqrt(sumOfSquares / static_cast<double>(count)));
}

VoiceLevels LoudnessProbe::Levels() const {
  if (blockRms_.empty()) return {};
  std::vector<double> sorted = blockRms_;
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  VoiceLevels levels;
  // With 200 blocks, the two levels are sorted entries 20 and 170; blocks count equally whatever
  // their length.
  levels.noiseFloor = std::max(0.000001, sorted[std::min(n - 1, n / 10)]);
  levels.speechLevel = std::max(0.000001, sorted[std::min(n - 1, n * 85 / 100)]);
  levels.peak = peak_;
  return levels;
}

}  // namespace orvane
