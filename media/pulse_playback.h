#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "pulse_connection.h"

namespace orvane {

// A playback stream of interleaved 16-bit stereo at 48 kHz on the sound server, over a connection
// of its own. It does not prebuffer: once uncorked, its clock runs at the sound card's pace, and
// sound written late is heard late instead of holding the clock back. Safe from any thread.
class PulsePlayback {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;

  PulsePlayback() = default;
  ~PulsePlayback();
  PulsePlayback(const PulsePlayback&) = delete;
  PulsePlayback& operator=(const PulsePlayback&) = delete;

  // Reaches the sound server (never starting one); false with the errno value in `*error`.
  bool Connect(int* error);
  // Opens the stream, corked, asking the server to hold about `latencyUsec` of sound in all
  // (its own buffer and the sink's); false with the errno value in `*error`.
  bool OpenStream(const char* name, int* error, uint64_t latencyUsec = 100000);
  // The stream is open and neither it nor the connection has failed.
  bool good() const;

  // How many frames the stream takes now without growing its buffer beyond about 100 ms.
  size_t WritableFrames() const;
  bool Write(const int16_t* samples, size_t frames);
  void SetCorked(bool corked);
  // Drops the sound not yet heard; PlayedSeconds counts again from 0.
  void Flush();
  // Seconds heard of what was written since the last flush (more once it has all been heard, as
  // the clock runs on); none while the server has not told where the stream stands.
  std::optional<double> PlayedSeconds() const;
  // How long the sink itself holds sound before it is heard; none while unknown.
  std::optional<double> SinkLatencySeconds() const;
  // The stream's volume on the server, linear, clamped to [0, 1].
  void SetVolume(double linear);
  // Runs `task` once, soon, on the connection's own thread, which carries what is written to the
  // server: a feeder of a raised priority raises that thread's too.
  void RunOnLoopThread(void (*task)());

 private:
  static void OnStreamState(pa_stream* stream, void* self);
  void Release();
  // Loop lock held: asks the server where the stream stands, unless a question is on its way.
  void RefreshTiming() const;

  std::unique_ptr<pulse::PulseConnection> connection_;
  pulse::StreamPtr stream_;
  std::atomic<bool> failed_{false};
  // Under the loop lock.
  uint64_t written_ = 0;  // frames since the last flush
  bool corked_ = true;
  mutable pulse::OperationPtr timing_request_;
};

}  // namespace orvane
