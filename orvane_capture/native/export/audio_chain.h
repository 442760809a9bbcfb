#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "audio_chain_filters.h"
#include "export_settings.h"

namespace orvane {

// What the measuring read of the kept sound finds, linear amplitudes on a 0..1 scale. The
// defaults stand when no measurement ran or it failed.
struct VoiceLevels {
  double noiseFloor = 0.00001;
  double speechLevel = 0.05;
  double peak = 0;
};

struct HighPassSetting {
  double cornerHz = 0;
  bool on = false;
};

// The per-export voice processor: input gain, high-pass, the cinematic bell, the noise
// reduction's expander, the style's compressor, then make-up gain and a ceiling at -1 dB of full
// scale. Its filter and envelope states run on across the kept passages of one export.
class VoiceChain {
 public:
  static constexpr double kCeiling = 0.89125093813374556;  // 10^(-1/20)

  static HighPassSetting HighPassFor(const ExportSettings& settings);

  void Init(const ExportSettings& settings, int channels, int sampleRate, const VoiceLevels& levels);
  // Interleaved values of the chain's channels, processed in place; untouched when the voice
  // settings change nothing.
  void Process(float* samples, size_t frames);

  double makeupGain() const { return makeupGain_; }
  int channels() const { return channels_; }

 private:
  struct Channel {
    std::optional<Biquad> highPass;
    std::optional<Biquad> bell;
    std::optional<Expander> expander;
    std::optional<Compressor> compressor;
  };

  bool neutral_ = true;
  int channels_ = 1;
  double gain_ = 1;
  double makeupGain_ = 1;
  std::vector<Channel> perChannel_;
};

}  // namespace orvane
