#pragma once

#include <cstdint>

namespace orvane {

// Where a decoded block goes in one kept passage's sound: first `silence` frames of silence (a gap
// in the decoded sound), then frames [skip, skip + take) of the block.
struct BlockPlacement {
  int64_t silence = 0;
  int skip = 0;
  int take = 0;
};

// Lays the decoded sound of one kept passage on exactly as many frames as its picture lasts, so
// that sound and picture start every passage together: sound from before the passage's start or
// past its length is cut off at the sample, and a gap or a short ending becomes silence.
class PassageSoundCutter {
 public:
  // `start`: the passage's start on the take's timeline, in seconds; `frames`: its length.
  PassageSoundCutter(double start, int64_t frames, int sampleRate);

  // Places a block that starts at `time` seconds with `frames` frames.
  BlockPlacement Place(double time, int frames);

  bool full() const { return written_ >= frames_; }
  // Frames still to be written: the silence that ends a passage whose sound ran out.
  int64_t remaining() const { return frames_ - written_; }

 private:
  double start_;
  int64_t frames_;
  int sampleRate_;
  int64_t tolerance_;
  int64_t written_ = 0;
};

// Output frames of the passages laid end to end at `sampleRate`: the end of a passage is the
// rounded end of all pictures up to it, so rounding never adds up across cuts.
int64_t SoundFramesUpTo(double pictureSeconds, int sampleRate);

}  // namespace orvane
