#pragma once

#include <cstddef>
#include <vector>

namespace orvane {

// The loudness of one stretch of a take's sound: its start in seconds and the root mean square of
// its samples.
struct SoundLevel {
  double time = 0;
  double rms = 0;
};

// Cuts 16 kHz mono sound into 20 ms stretches and measures each, up to 4000 of them.
class SoundLevelMeter {
 public:
  static constexpr int kSampleRate = 16000;
  static constexpr size_t kWindow = 320;
  static constexpr size_t kMaxLevels = 4000;

  // `startTime`: the time of the first sample given.
  explicit SoundLevelMeter(double startTime) : startTime_(startTime) {}

  void Add(const float* samples, size_t count);
  // Measures the last, shorter stretch.
  void Finish();
  bool Full() const { return levels_.size() >= kMaxLevels; }
  const std::vector<SoundLevel>& Levels() const { return levels_; }

 private:
  void Measure();

  double startTime_;
  size_t samplesSeen_ = 0;
  double sumOfSquares_ = 0;
  size_t inWindow_ = 0;
  std::vector<SoundLevel> levels_;
};

// Where audible sound starts, less 0.15 s and never below 0; 0 when the take has fewer than 4
// levels or no clear contrast between its quiet and its loud parts.
double LeadingSilenceSeconds(const std::vector<SoundLevel>& levels);

}  // namespace orvane
