#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <orvane_capture/native/input/media_file_reader.h>

struct SwrContext;

namespace orvane {

// One decoded stretch of sound: interleaved floats of the output's channels and its start time in
// seconds on the file's timeline.
struct SoundBlock {
  double time = 0;
  int frames = 0;
  std::vector<float> samples;
};

// Reads the first sound stream of a media file (every other stream is left unread), seeks in it
// and delivers its sound as 32-bit float PCM of a chosen channel count and rate.
class SoundDecoder {
 public:
  // None when the file cannot be opened; the libav error in `*error`.
  static std::unique_ptr<SoundDecoder> Open(const std::string& path, int* error = nullptr);

  explicit SoundDecoder(FormatContextPtr format);
  ~SoundDecoder();
  SoundDecoder(const SoundDecoder&) = delete;
  SoundDecoder& operator=(const SoundDecoder&) = delete;

  // Asks for float sound with `channels` channels (their default layout) at `sampleRate`; false
  // when the file has no sound stream that can be decoded or converted to it.
  bool SetFloatAudioOutput(int channels, int sampleRate);
  // Moves so that the next block is the one that holds `seconds` (or the first after it). The
  // decoder starts a little earlier, so that the sound at `seconds` decodes as it would have
  // without the seek.
  bool Seek(double seconds);
  // The next block; false at the end of the stream or on a read error.
  bool Next(SoundBlock& block);

 private:
  bool Configure(const AVFrame& frame);
  bool Convert(const uint8_t** input, int count, double inputTime, SoundBlock& block);

  FormatContextPtr format_;
  CodecContextPtr decoder_;
  PacketPtr packet_;
  FramePtr frame_;
  ResamplerPtr resampler_;
  int stream_ = -1;
  int channels_ = 0;
  int sampleRate_ = 0;
  // What the resampler was set up for: a frame of another kind sets it up anew.
  AVChannelLayout inputLayout_{};
  int inputFormat_ = -1;
  int inputRate_ = 0;
  double nextTime_ = 0;                                           // for frames that carry no time
  double dropBefore_ = -std::numeric_limits<double>::infinity();  // blocks ending before it: the seek's pre-roll
  bool draining_ = false;
  bool flushed_ = false;
};

}  // namespace orvane
