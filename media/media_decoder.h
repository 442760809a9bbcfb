#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "libav_handles.h"

namespace orvane {

// Where a local file's pictures end, in seconds from the start of its presentation; none when it
// has no picture or does not tell. A file's sound may outlast them.
std::optional<double> VideoEndSeconds(const std::string& path);

// A media file read for playback: its pictures as decoded frames and its sound as interleaved
// 16-bit stereo at 48 kHz, each stamped in seconds from the start of the file. Pictures and sound
// are decoded on demand, each from its own queue of packets, so either can be read ahead of the
// other. Used by one thread at a time.
class MediaDecoder {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;

  // `again`: the other stream's packets would have to be queued beyond reason first; read that
  // stream, then ask again.
  enum class Step { ok, again, end };

  // None when the file cannot be opened or has no stream to play (`withVideo` false: no sound);
  // the libav error in `*error`. Only local files are read. While `cancel` is set, reads stop.
  static std::unique_ptr<MediaDecoder> Open(const std::string& path, bool withVideo,
                                            std::shared_ptr<const std::atomic<bool>> cancel, int* error);
  ~MediaDecoder();
  MediaDecoder(const MediaDecoder&) = delete;
  MediaDecoder& operator=(const MediaDecoder&) = delete;

  // The length of the presentation in seconds; 0 when the file does not tell.
  double durationSeconds() const { return duration_; }
  // Where the first picture lies (a few frames in when the encoder reorders) and how long the
  // pictures last from there; 0 when the file does not tell.
  double videoStartSeconds() const { return video_start_; }
  double videoLengthSeconds() const { return video_length_; }
  bool hasVideo() const { return static_cast<bool>(video_.codec); }
  bool hasAudio() const { return static_cast<bool>(audio_.codec); }

  // The sound is no longer decoded and its packets are passed over.
  void CloseAudio();

  // Goes back to the key frame at or before `seconds` (the start of the file when the file cannot
  // seek there); decoding goes on from there, so earlier frames and samples come first.
  bool Seek(double seconds);

  Step NextVideoFrame(FramePtr& frame, double& seconds);
  // Appends the next decoded sound to `samples`; `seconds` is the time of its first sample.
  Step NextAudio(std::vector<int16_t>& samples, double& seconds);

  // The libav error that ended reading early (a damaged file), else 0.
  int readError() const { return read_error_; }

 private:
  struct Track {
    int index = -1;
    CodecContextPtr codec;
    AVRational timeBase{1, 1};
    std::deque<PacketPtr> packets;
    size_t bytes = 0;
    bool flushSent = false;
    double nextSeconds = 0;  // where a frame without a time stamp is put
  };

  MediaDecoder() = default;
  static int Interrupted(void* self);
  bool OpenTrack(Track& track, int index, int threads);
  // Reads packets until `wanted` has one.
  Step Fill(Track& wanted);
  Step Receive(Track& track, AVFrame* frame);
  double FrameSeconds(Track& track, const AVFrame& frame, double length);
  bool PrepareResampler(const AVFrame& frame);

  std::shared_ptr<const std::atomic<bool>> cancel_;
  FormatContextPtr format_;
  Track video_;
  Track audio_;
  FramePtr audio_frame_;
  ResamplerPtr resampler_;
  int resampler_rate_ = 0;
  int resampler_format_ = -1;
  AVChannelLayout resampler_layout_{};
  double start_ = 0;
  double duration_ = 0;
  double video_start_ = 0;
  double video_length_ = 0;
  bool end_of_file_ = false;
  int read_error_ = 0;
};

}  // namespace orvane
