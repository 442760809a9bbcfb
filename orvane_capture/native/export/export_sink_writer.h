#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <orvane_capture/native/foundation/media_types.h>

struct AVFormatContext;
struct AVStream;
struct AVPacket;
struct SwrContext;
struct AVAudioFifo;

namespace orvane {

// The file an export writes: plain MP4 with one H.264 stream and, when asked, one AAC stream, its
// index in front. The file holds all the pictures first, then all the sound; packets go straight
// to the file (no interleaving buffer). One thread at a time, except that once HoldAudio was called the sound
// (WriteAudioSample, FinishAudio) may be encoded on a thread of its own beside the pictures.
class ExportSinkWriter {
 public:
  ExportSinkWriter();
  ~ExportSinkWriter();  // an unfinished file is closed without its index
  ExportSinkWriter(const ExportSinkWriter&) = delete;
  ExportSinkWriter& operator=(const ExportSinkWriter&) = delete;

  // The MP4 container for `path`; false when it cannot be had.
  bool Allocate(const std::string& path);
  // Creates the file: 0, or the libav error.
  int Open();

  // libx264 at width x height, fps, the bit rate and quality's rate control, fed NV12 pictures.
  // The quality's encoder attributes are tried first, then none. False when refused.
  bool AddVideoStream(int width, int height, int fps, int64_t bitRate, int quality);
  // AAC with `channels` channels, fed interleaved 16-bit PCM of `channels` at `sampleRate`.
  bool AddAudioStream(int channels, int sampleRate);
  bool hasAudio() const { return audio_ != nullptr; }
  int audioChannels() const;
  int audioSampleRate() const;

  // Writes the header: 0, or the libav error.
  int Begin();

  // One picture (a sample made by MakeVideoSample, time and duration in 100 ns); false when the
  // encoder or the file refuses it.
  bool WriteVideoSample(const AVFrame& sample);
  // `frames` frames of interleaved 16-bit PCM starting at `sampleTime` (100 ns) on the output
  // timeline: a gap after the sound written so far is filled with silence, an overlap loses its
  // head. False when the encoder or the file refuses it.
  bool WriteAudioSample(const int16_t* samples, int frames, int64_t sampleTime);
  // Seconds of sound written so far.
  double audioSecondsWritten() const;

  // From now on the sound's packets are kept in memory (a few hundred kilobytes a minute) until
  // WriteHeldAudio, so that the sound can be encoded while the pictures are.
  void HoldAudio();
  // Pushes out the sound the resampler and the encoder still hold; Finalize then has none left.
  bool FinishAudio();
  // Writes the kept packets to the file, in order, and stops holding; false when the file refuses.
  bool WriteHeldAudio();
  // Forgets the sound given so far (kept packets included) and starts the track afresh.
  bool RestartAudio();

  // Drains the encoders and writes the index: 0, or the libav error. The writer is closed after.
  int Finalize();

 private:
  struct Sound;
  struct FormatDeleter {
    void operator()(AVFormatContext* format) const;
  };

  bool DrainVideo(bool flushing);
  bool Mux(AVPacket* packet, AVStream* stream, AVRational from);
  bool MuxAudio(AVPacket* packet);
  static std::unique_ptr<Sound> MakeSound(int channels, int sampleRate, bool globalHeader);
  bool EncodeAudio(const int16_t* samples, int frames);
  bool DrainAudio(bool flushing);

  std::unique_ptr<AVFormatContext, FormatDeleter> format_;
  CodecContextPtr videoEncoder_;
  AVStream* videoStream_ = nullptr;
  int64_t frameDuration_ = 0;  // of the pictures given, in the encoder's time base
  std::unique_ptr<Sound> audio_;
  bool begun_ = false;
  std::atomic<bool> failed_{false};  // read by the sound's thread
};

}  // namespace orvane
