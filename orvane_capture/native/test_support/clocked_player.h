#pragma once

#include <pulse/pulseaudio.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <orvane_capture/native/foundation/clock.h>
#include <media/pulse_connection.h>

namespace orvane::audio_test {

// Plays into a sink the sound that `at(t)` gives for each instant t of the NowSeconds clock. The
// play time of every sample comes from the server's own reports (when the sample at the stream's
// read index plays), asked for as the stream goes; a buffer of 100 ms, as many programs keep,
// also keeps a busy machine from running it dry. A stream that ran dry plays all that follows
// late: `Spoiled` tells it.
class ClockedPlayer {
 public:
  ClockedPlayer(const std::string& sink, int rate, std::function<float(double)> at, double buffer_seconds = 0.1)
      : rate_(rate), at_(std::move(at)) {
    int error = 0;
    if (!connection_.Connect("orvane-test", &error)) return;
    pulse::PulseConnection::Lock lock(connection_);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(rate), 1};
    stream_ = pa_stream_new(connection_.context(), "scene", &spec, nullptr);
    if (stream_ == nullptr) return;
    pa_stream_set_write_callback(stream_, &ClockedPlayer::OnWrite, this);
    pa_stream_set_underflow_callback(stream_, &ClockedPlayer::OnUnderflow, this);
    pa_stream_set_state_callback(stream_, &ClockedPlayer::OnState, this);
    pa_buffer_attr attributes;
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(static_cast<pa_usec_t>(buffer_seconds * 1e6), &spec));
    attributes.prebuf = 0;  // plays from the start, whatever has been written
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = static_cast<uint32_t>(-1);
    if (pa_stream_connect_playback(stream_, sink.c_str(), &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
      return;
    }
    while (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) return;
      pa_threaded_mainloop_wait(connection_.loop());
    }
    connected_ = true;
  }
  ~ClockedPlayer() {
    if (stream_ == nullptr) return;
    pulse::PulseConnection::Lock lock(connection_);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }
  ClockedPlayer(const ClockedPlayer&) = delete;
  ClockedPlayer& operator=(const ClockedPlayer&) = delete;

  bool failed() const { return !connected_ || lost_; }
  // The stream plays and the server has told when.
  bool ready() const {
    std::lock_guard guard(lock_);
    return !origins_.empty();
  }
  // From now on, a stream that runs dry or whose play times move spoils what it plays.
  void Watch() {
    std::lock_guard guard(lock_);
    watched_ = true;
    spoiled_ = false;
    watched_origin_ = origins_.empty() ? 0 : Origin();
  }
  bool Spoiled() const {
    std::lock_guard guard(lock_);
    return spoiled_;
  }

 private:
  // The NowSeconds time at which sample 0 plays, from the reports since the stream last ran dry.
  // A report is made a little before it is sent: the earliest is the closest.
  double Origin() const { return *std::min_element(origins_.begin(), origins_.end()); }

  static void OnState(pa_stream* stream, void* self) {
    auto* player = static_cast<ClockedPlayer*>(self);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) player->lost_ = true;
    pa_threaded_mainloop_signal(player->connection_.loop(), 0);
  }
  static void OnUnderflow(pa_stream*, void* self) {
    auto* player = static_cast<ClockedPlayer*>(self);
    std::lock_guard guard(player->lock_);
    if (player->watched_) player->spoiled_ = true;
    player->origins_.clear();
  }
  static void OnTiming(pa_stream* stream, int success, void* self) {
    auto* player = static_cast<ClockedPlayer*>(self);
    player->timing_pending_ = false;
    const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
    if (timing == nullptr || !timing->playing || timing->read_index_corrupt) return;
    timespec wall{}, monotonic{};
    clock_gettime(CLOCK_REALTIME, &wall);
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    const double wall_minus_monotonic = static_cast<double>(wall.tv_sec - monotonic.tv_sec) +
                                        static_cast<double>(wall.tv_nsec - monotonic.tv_nsec) / 1e9;
    const double reported = static_cast<double>(timing->timestamp.tv_sec) +
                            static_cast<double>(timing->timestamp.tv_usec) / 1e6 - wall_minus_monotonic;
    const double origin = reported + static_cast<double>(timing->sink_usec) / 1e6 -
                          static_cast<double>(timing->read_index) / (4.0 * player->rate_);
    std::lock_guard guard(player->lock_);
    player->origins_.push_back(origin);
    if (player->origins_.size() > 16) player->origins_.pop_front();
    if (player->watched_ && std::fabs(player->Origin() - player->watched_origin_) > 0.001) player->spoiled_ = true;
  }
  static void OnWrite(pa_stream* stream, size_t bytes, void* self) {
    auto* player = static_cast<ClockedPlayer*>(self);
    const size_t count = bytes / sizeof(float);
    player->samples_.resize(count);
    bool known;
    double origin = 0;
    {
      std::lock_guard guard(player->lock_);
      known = !player->origins_.empty();
      if (known) origin = player->Origin();
    }
    for (size_t i = 0; i < count; ++i) {
      const double t = origin + static_cast<double>(player->written_ + static_cast<int64_t>(i)) / player->rate_;
      player->samples_[i] = known ? player->at_(t) : 0.0f;
    }
    pa_stream_write(stream, player->samples_.data(), count * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
    player->written_ += static_cast<int64_t>(count);
    const double now = NowSeconds();
    if (!player->timing_pending_ && now - player->timing_asked_at_ >= 0.02) {
      if (pa_operation* operation = pa_stream_update_timing_info(stream, &ClockedPlayer::OnTiming, player)) {
        pa_operation_unref(operation);
        player->timing_pending_ = true;
        player->timing_asked_at_ = now;
      }
    }
  }

  const int rate_;
  const std::function<float(double)> at_;
  pa_stream* stream_ = nullptr;
  bool connected_ = false;
  std::atomic<bool> lost_{false};
  // The loop thread's own.
  std::vector<float> samples_;
  int64_t written_ = 0;
  bool timing_pending_ = false;
  double timing_asked_at_ = 0;
  // Shared with the test's thread.
  mutable std::mutex lock_;
  std::deque<double> origins_;
  bool watched_ = false;
  bool spoiled_ = false;
  double watched_origin_ = 0;
  // Last, so that it goes first: a timing report asked for before the stream was disconnected
  // may still be answered on the loop thread until the connection has stopped it.
  pulse::PulseConnection connection_;
};

}  // namespace orvane::audio_test
