#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <orvane_capture/native/foundation/media_types.h>
#include "take_file.h"
#include "video_packet_checksums.h"

struct AVFormatContext;
struct AVStream;
struct SwrContext;
struct AVAudioFifo;
struct AVPacket;

namespace orvane {

// The sound track a take asks for: what the sound capture delivers.
struct CapturedSoundFormat {
  int channels = 2;
  int sampleRate = 48000;
};

// The file of one take: fragmented MP4 with H.264 video and, when there is sound, an AAC track
// placed on the video's time axis. Video frames come from the encoder thread, sound from the
// capture thread; each encodes outside the writer lock and only the muxer is shared under it.
class TakeWriter {
 public:
  using FragmentCallback = std::function<void()>;

  TakeWriter();
  ~TakeWriter();
  TakeWriter(const TakeWriter&) = delete;
  TakeWriter& operator=(const TakeWriter&) = delete;

  // A take's video encoder opened and brought up to speed (WarmUp) ahead of its take, which may
  // take a fraction of a second; none when it cannot be opened. Any thread.
  static CodecContextPtr PrepareVideoEncoder(int width, int height, int fps);
  // Creates the file and its streams. False with the French message to show; a sound track that
  // cannot be added only leaves the take silent. `prepared`, from PrepareVideoEncoder for the same
  // size and rate, is the video encoder, then already warmed up.
  bool Create(const std::string& path, int width, int height, int fps, std::optional<CapturedSoundFormat> sound,
              std::string& message, CodecContextPtr prepared = nullptr);
  bool hasAudio() const { return audio_ != nullptr; }
  // Called, outside the writer's locks, each time the file's header or a fragment has been written
  // out; the thread that wrote it calls. Set before Begin.
  void SetFragmentCallback(FragmentCallback callback) { on_fragment_ = std::move(callback); }
  // Flushes what reached the file to the disk; any thread, while the writer exists.
  bool SyncFile() const;
  // The disk is full or about to be: the space kept ahead for the take's end is being used.
  bool diskFull() const;
  // Bytes free on the volume the file is written to, even while its folder is missing.
  uint64_t FreeDiskBytes() const;
  // Writes the file back under its name when that no longer leads to it (TakeFile::KeepInPlace);
  // any thread but the ones that write the take. Finish does it once more before closing the file.
  TakeFile::Place KeepFileInPlace();
  // Where the file stood when Finish closed it.
  TakeFile::Place finishedPlace() const { return finished_place_; }

  // Brings the video encoder up to speed before the take's first frame, with frames that are not
  // part of the take. Before Begin; blocks for a fraction of a second.
  void WarmUp();
  // Writes the file's header, at the first frame.
  bool Begin();
  bool begun() const { return begun_.load(); }
  // How many frames the video encoder reorders: the file's times hold only when the frames at
  // each end of the take are written one after another, whichever are left out between.
  int reorderedFrames() const { return video_encoder_ ? video_encoder_->has_b_frames : 0; }
  // Encodes `picture` (NV12 of the take's size) as frame number `index`; false when the encoder or
  // the file refuses it. Encoder thread only.
  bool WriteVideoFrame(const AVFrame& picture, int64_t index);

  // Sound captured `seconds` into the take (negative before the first picture): interleaved floats
  // of the capture's channels. The capture is one continuous stream, so its samples follow one
  // another; packet times only place the stream as a whole on the picture's clock, and a lasting
  // jump in them (a stall, lost samples) is closed with silence or by skipping.
  void WriteAudioSamples(const float* samples, int frames, double seconds);
  // Silence from the track's end to `to` seconds, in pieces of at most one second.
  void PadAudioSilence(double from, double to);
  // Sound after `seconds` is left out of the take: the picture ends there. An earlier end stays.
  void EndAudioAt(double seconds);
  // Where the track ends so far, in seconds of the take.
  double audioEnd() const;
  bool audioWritten() const { return audio_written_.load(); }

  // The checksums of the video packets written so far, a group per key frame; all of them once
  // Finish is done.
  std::vector<PacketGroupChecksum> videoChecksums() const { return checksums_.Groups(); }

  // Pads the sound up to `duration`, drains the encoders and finishes the file. False when the file
  // could not be finished. A writer that never began is closed without a trailer.
  bool Finish(double duration);

 private:
  struct Sound;

  bool OpenVideo(int width, int height, int fps, CodecContextPtr prepared, std::string& message);
  bool OpenAudio(const CapturedSoundFormat& sound);
  bool DrainVideo(bool flushing);
  // The packet held back for its duration, lasting to the take's end.
  bool MuxLastVideo(double duration);
  // Under the writer lock; false once the file has refused a packet.
  bool Mux(AVPacket* packet, AVStream* stream, AVRational from, int64_t lead);
  void PlaceLocked(const float* samples, int frames, double seconds);
  void PlaceHeldLocked();
  void AppendLocked(const float* samples, int frames, int64_t first);
  void PadLocked(int64_t to);
  // Writes out what the muxer emitted; true when a fragment (or the header) reached the file.
  bool WriteOutLocked();
  void EncodeLocked(const float* track_samples, int frames);
  void DrainAudioLocked(int64_t up_to, bool flushing);

  std::mutex writer_lock_;  // the muxer
  std::unique_ptr<TakeFile> file_;  // outlives the muxer that writes into it
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format_;
  FragmentCallback on_fragment_;
  CodecContextPtr video_encoder_;
  AVStream* video_stream_ = nullptr;
  int fps_ = 0;
  int64_t video_lead_ = 0;  // the encoder's reordering delay (its time base)
  PacketPtr held_video_;     // at the end, the last video packet, until the take's end tells how long it lasts
  std::optional<int64_t> first_video_dts_;
  bool warmed_up_ = false;
  std::atomic<bool> begun_{false};
  std::atomic<int64_t> video_frames_given_{0};  // the frames given to the video encoder so far
  bool failed_ = false;
  TakeFile::Place finished_place_ = TakeFile::Place::kInPlace;
  VideoPacketChecksums checksums_;

  mutable std::mutex audio_lock_;  // the sound track's encoder and bookkeeping
  std::unique_ptr<Sound> audio_;
  std::atomic<bool> audio_written_{false};
};

// Interleaved floats of a capture's channels to the track's 1 or 2: channels 0 and 1 each joined
// by channel 2 for sources of more than two channels, else channel j or channel 0; clamped to -1..1.
void MapToTrackChannels(const float* in, int frames, int in_channels, int track_channels, float* out);

}  // namespace orvane
