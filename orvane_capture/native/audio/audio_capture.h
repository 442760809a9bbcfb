#pragma once

#include <pulse/introspect.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio_samples.h"
#include "sound_packet_queue.h"
#include <media/pulse_connection.h>

namespace orvane {

// The sound of one take: a record stream on the monitor of the default sink ("system-audio") or
// on a source, delivered as float samples stamped on the NowSeconds clock.
class AudioCapture {
 public:
  // Interleaved samples, `channels()` per frame; the time of the first frame in NowSeconds
  // seconds, by the sound server's own reports. Runs on the capture's loop thread; the pointer is
  // valid during the call only. Packets read before the server's first report come with it.
  using SamplesCallback = std::function<void(const float* samples, uint32_t frames, double seconds)>;

  AudioCapture() = default;
  ~AudioCapture();
  AudioCapture(const AudioCapture&) = delete;
  AudioCapture& operator=(const AudioCapture&) = delete;

  // `source_id`: "system-audio", a source name of the list, or "" for the default source. True
  // when the stream runs; false after a failure, already logged. `channels()` and `sampleRate()`
  // then describe what `on_samples` receives.
  bool Start(const std::string& source_id, SamplesCallback on_samples);
  // Opens the stream without a receiver, so that it already flows when a take begins: a server
  // hands a new recording its first sound only once its sink has played out what it had mixed.
  // The last half second is kept for the receiver. False after a failure, already logged.
  bool Prepare(const std::string& source_id);
  // The receiver of a prepared stream that still runs: it is given the sound kept, then every
  // packet; the counts start again. False when the stream was not prepared or has stopped.
  bool Attach(SamplesCallback on_samples);
  // Gives a take's stream back to waiting for a receiver, as prepared for that source, so that the
  // next take starts on a stream that already flows. False when it has stopped. Not from inside
  // the samples callback.
  bool Detach(const std::string& source_id);
  // Whether the stream still records what that source means now: the default sink or source may
  // have changed since it was opened. Asks the server.
  bool RecordsFrom(const std::string& source_id) const;
  // The source a prepared stream was opened for, while it waits for its receiver.
  const std::optional<std::string>& preparedFor() const { return prepared_for_; }
  // Idempotent. Must not be called from inside the samples callback.
  void Stop();

  bool running() const { return running_.load(); }
  // The smoothed peak, 0..1; it means something only while `running()`.
  float level() const { return level_.load(); }
  // Frames of packets that carried sound since the last start.
  uint64_t capturedFrames() const { return captured_frames_.load(); }
  // Packets delivered since the last start, silent or not.
  uint64_t packetsReceived() const { return packets_.load(); }
  // When the stream's first frame was captured (or played, for a monitor), in NowSeconds seconds,
  // once the server has told where the flowing stream stands; none before.
  std::optional<double> firstFrameSeconds() const;
  // The source went away (or the server did) during the capture, which then ended.
  bool deviceLost() const { return device_lost_.load(); }
  uint32_t channels() const { return channels_; }
  uint32_t sampleRate() const { return sample_rate_; }

 private:
  bool Open(const std::string& source_id);
  std::string SourceNameFor(const std::string& source_id) const;
  static void OnRead(pa_stream* stream, size_t bytes, void* self);
  static void OnStreamState(pa_stream* stream, void* self);
  static void OnTimingUpdated(pa_stream* stream, int success, void* self);
  static void OnRecordingInfo(pa_context* context, const pa_source_output_info* info, int eol, void* self);
  void RequestTiming();
  void AddAnchor(double held_back);
  double FrameSeconds(uint64_t frame) const;
  void HandlePacket(const void* data, size_t bytes);
  void Deliver(const float* samples, uint32_t frames, double seconds);
  void Hold(const float* samples, uint32_t frames);
  void DeliverHeld();
  void ReportLost();

  std::unique_ptr<pulse::PulseConnection> connection_;
  pulse::StreamPtr stream_;
  std::atomic<bool> running_{false};
  std::atomic<uint64_t> captured_frames_{0};
  std::atomic<uint64_t> packets_{0};
  std::atomic<float> level_{0};
  std::atomic<bool> device_lost_{false};
  SamplesCallback on_samples_;
  // While prepared: the latest packets, each by its time.
  std::optional<std::string> prepared_for_;
  SoundPacketQueue kept_;
  void KeepPacket(const float* samples, uint32_t frames, double seconds);
  // Packets read before the server first told where the stream stands, each by its first frame,
  // placed once it has.
  SoundPacketQueue held_;
  uint32_t channels_ = 2;
  uint32_t sample_rate_ = 48000;
  SampleLayout layout_;
  bool loopback_ = false;
  std::string source_name_;  // the server's name of the source the stream records
  std::vector<float> scratch_;
  // The server's timing reports, asked for on the loop thread while packets come, each followed by
  // the recording's own latency, from which the sound the server holds back is known.
  bool timing_pending_ = false;
  bool timing_asked_with_data_ = false;
  bool info_asked_ = false;
  double timing_asked_at_ = 0;
  bool report_usable_ = false;  // the last report was made while sound flowed
  double reported_next_ = 0;    // when the frame read next was captured, by that report
  uint64_t reported_frames_ = 0;
  double queued_at_report_ = 0;  // seconds of sound in the server's queue then
  std::deque<double> anchors_;   // when the stream's first frame was captured, by the last reports
  bool timing_fresh_ = false;
  double anchor_ = 0;
  uint64_t frames_read_ = 0;
  std::atomic<double> first_frame_seconds_{0};
  std::atomic<bool> first_frame_known_{false};
};

}  // namespace orvane
