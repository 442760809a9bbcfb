#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "export_settings.h"
#include "sound_decoder.h"

namespace orvane {

// The music laid under an export: the music file from its start trim to its end trim (or its
// end), repeated when it loops, at its volume with raised-cosine fades. It is decoded as it is
// played, never held whole, and plays on without a jump across the cuts of the take.
class MusicBed {
 public:
  // `keptSeconds`: the export's length, where the fade-out ends.
  MusicBed(std::optional<ExportMusic> music, double keptSeconds);

  // Starts decoding the bed as `channels` channels at `sampleRate`; false, and an empty bed, when
  // there is no music or its file cannot be read.
  bool Decode(int channels, int sampleRate);
  bool empty() const { return !decoder_; }

  // The bed's gain at `seconds` of output time: 0 without music.
  double GainAt(double seconds) const;

  // Adds the bed, each frame at its gain, to `frames` interleaved frames that start at output frame
  // `firstFrame`. The bed runs on from where the last call left it.
  void AddTo(float* samples, int frames, int64_t firstFrame);

 private:
  // The next block of the bed, back at the start trim when it loops; false once it has ended.
  bool NextBlock();
  bool ReadBlock();

  std::optional<ExportMusic> music_;
  double keptSeconds_;
  int channels_ = 2;
  int sampleRate_ = 48000;
  std::unique_ptr<SoundDecoder> decoder_;
  SoundBlock block_;
  size_t position_ = 0;      // the next value of `block_`
  bool soundInLap_ = false;  // the current lap through the bed gave sound, so looping can go on
};

}  // namespace orvane
