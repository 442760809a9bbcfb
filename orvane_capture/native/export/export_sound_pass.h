#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio_chain.h"
#include "export_settings.h"

namespace orvane {

class SoundDecoder;

// One kept passage as the sound pass lays it: where it starts on the take's timeline and how long
// its picture lasts in the export.
struct SoundPassage {
  double start = 0;
  double pictureSeconds = 0;
};

// What the sound pass of one export works from.
struct SoundPassPlan {
  std::string takePath;
  bool takeHasSound = false;
  // The export's sound format: the take's, else 2 channels at 48,000 Hz.
  int channels = 2;
  int sampleRate = 48000;
  std::vector<SoundPassage> passages;
  double keptSeconds = 0;  // where the music's fade-out ends
  double timeOrigin = 0;   // the file's time of the take's first picture
};

// One block of the export's sound: interleaved signed 16-bit PCM starting at `time` (100 ns) on the
// output timeline. False when the file refuses it.
using PcmBlockWriter = std::function<bool(const int16_t* samples, int frames, int64_t time)>;

// The sound track of an export: the take's sound cut with the picture, each kept passage exactly
// as long as its picture, through the voice chain, with the music bed under it; or the music bed
// alone when the take has no sound. Blocks follow one another without gap or overlap.
class ExportSoundPass {
 public:
  // `cancelled` is asked before each passage and each read. The settings are kept as a copy, so the
  // pass may outlive the object it was built from.
  ExportSoundPass(ExportSettings settings, SoundPassPlan plan, std::function<bool()> cancelled);

  // The measuring read of the kept sound; false, leaving `levels` alone, when the take's sound
  // cannot be read or the export is cancelled.
  bool MeasureVoice(VoiceLevels& levels) const;

  // Writes the whole track through `write`. `progress` gets the export's fraction done (0.9 to 1)
  // after each block of the take's sound. False with a French message when the track cannot be
  // written; false with no message when the export is cancelled.
  bool Run(const VoiceLevels& levels, const PcmBlockWriter& write, const std::function<void(double)>& progress,
           std::string& message) const;

 private:
  class Output;

  // A decoder of the take's sound as float PCM of the export's format, or the pass's message.
  std::unique_ptr<SoundDecoder> OpenTake(std::string* message) const;
  // Hands the take's sound of `passage`, cut to `frames` frames, to `piece` in order (null
  // samples: silence). False when cancelled or `piece` fails.
  bool ReadPassage(SoundDecoder& decoder, const SoundPassage& passage, int64_t frames,
                   const std::function<bool(const float* samples, int64_t frames)>& piece) const;
  // Output frames of the passages up to and including `index`.
  int64_t FramesThrough(size_t index) const;

  ExportSettings settings_;
  SoundPassPlan plan_;
  std::function<bool()> cancelled_;
};

}  // namespace orvane
