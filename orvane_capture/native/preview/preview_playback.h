#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <media/media_decoder.h>
#include <media/pulse_playback.h>
#include <orvane_capture/native/foundation/media_types.h>

namespace orvane {

// One take loaded into a preview: its decoder, its sound output, the decode thread that reads ahead
// of the playhead, and the playhead's clock. Its time 0 is the take's first picture and it lasts as
// long as the pictures, as the export counts the take's time. While the take's sound plays, the
// sound output's clock drives the playhead and the pictures follow it; a take without sound, or a
// preview without a sound server, plays by the monotonic clock. After a seek the playhead waits
// until the sound and the picture of the new place are decoded. Safe from any thread.
class PreviewPlayback {
 public:
  // Reads the take and, when it has sound, opens a sound output (without one it plays silent);
  // none when the take cannot be played, with the libav error in `*error`. Blocks while reading.
  static std::unique_ptr<PreviewPlayback> Open(const std::string& path, std::shared_ptr<const std::atomic<bool>> cancel,
                                               int* error);
  // Stops and joins the decode thread.
  ~PreviewPlayback();
  PreviewPlayback(const PreviewPlayback&) = delete;
  PreviewPlayback& operator=(const PreviewPlayback&) = delete;

  // Starts the decode thread, paused at 0; false when the thread cannot be started.
  bool Start();

  double duration() const { return duration_; }
  bool hasVideo() const { return has_video_; }
  bool playing() const;

  void Play();
  void Pause();
  // Moves the playhead to `seconds`, playing on when it was playing.
  void Seek(double seconds);
  // Pauses with the playhead at `seconds`, at once.
  void PauseAt(double seconds);
  // The playhead in seconds, within [0, duration]; it does not go back between seeks.
  double Position();
  struct Playhead {
    double position = 0;
    bool playing = false;
  };
  // The playhead and the play state, read together.
  Playhead ReadPlayhead();
  // The newest decoded picture that is due at `position` (the first one after a seek is due at
  // once), or none when no new picture is due.
  FramePtr TakeDueFrame(double position);

 private:
  // What the decode thread knows of the place it decodes for.
  struct Decoding {
    uint64_t generation = UINT64_MAX;
    double target = 0;
    bool videoDone = false;
    bool videoStarted = false;
    FramePtr held;  // the latest picture at or before the target
    bool audioDone = false;
    bool audioStarted = false;
    bool audioStalled = false;
    std::vector<int16_t> fifo;  // decoded, not yet written
    size_t fifoRead = 0;        // in samples
    uint64_t framesWritten = 0;
  };

  PreviewPlayback() = default;
  void DecodeLoop();
  bool DecodeSound(Decoding& state);
  bool DecodeVideo(Decoding& state);
  void Queue(Decoding& state, FramePtr frame, double seconds, bool first);
  bool Primed(const Decoding& state) const;
  void LogReadError();
  double PositionLocked();
  void SeekLocked(double seconds);

  std::unique_ptr<MediaDecoder> decoder_;  // the decode thread's once started
  std::unique_ptr<PulsePlayback> sound_;
  double origin_ = 0;  // where the first picture lies on the decoder's timeline
  double duration_ = 0;
  bool has_video_ = false;
  bool has_audio_ = false;  // the sound is decoded for the sound output; decode thread
  bool error_logged_ = false;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool playing_ = false;
  uint64_t generation_ = 0;  // one more at every seek
  double target_ = 0;
  bool primed_ = false;  // the decode thread has the sound and the picture of the target
  bool sound_heard_ = false;  // the sound output has told where it stands since priming
  double paused_at_ = 0;
  double anchor_ = 0;  // the playhead where the sound written since the last flush begins
  double base_ = 0;    // the playhead at monotonic time base_time_
  double base_time_ = 0;
  double last_ = 0;
  struct Queued {
    FramePtr frame;
    double seconds = 0;
    bool first = false;
  };
  std::deque<Queued> frames_;
};

}  // namespace orvane
