#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "audio_chain.h"

namespace orvane {

// The measuring read before a voice export: the peak and the RMS of each block of kept sound,
// seen through the chain's high-pass, from which the noise floor and the speech level are taken.
class LoudnessProbe {
 public:
  void Init(int channels, int sampleRate, HighPassSetting highPass);
  // One block: `count` interleaved values.
  void Feed(const float* samples, size_t count);
  // The 10th percentile of the block levels as the noise floor, the 85th as the speech level;
  // the defaults when nothing was fed.
  VoiceLevels Levels() const;

 private:
  int channels_ = 1;
  std::vector<Biquad> highPass_;
  double peak_ = 0;
  std::vector<double> blockRms_;
};

}  // namespace orvane
