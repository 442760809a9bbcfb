/*
 * Feeds one libpulse playback stream and works out how much of it has been heard. Connect comes
 * first, then OpenStream; after that the stream calls check good() and take the loop lock. Writes
 * advance written_ and a flush zeroes it, which lets PlayedSeconds find the flush point in the
 * server's byte counts. Callbacks on the loop thread raise failed_, and nothing lowers it again.
 */
#include "pulse_playback.h"

#include <pulse/introspect.h>
#include <pulse/timeval.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace orvane {
namespace {

constexpr pa_sample_spec kSpec{PA_SAMPLE_S16LE, PulsePlayback::kSampleRate, PulsePlayback::kChannels};
constexpr size_t kFrameBytes = sizeof(int16_t) * PulsePlayback::kChannels;

// For requests whose outcome nobody waits for; the operation is null when libpulse could not start
// it.
void Forget(pa_operation* operation) {
  if (operation) pa_operation_unref(operation);
}

}  // namespace

PulsePlayback::~PulsePlayback() { Release(); }

void PulsePlayback::Release() {
  if (!connection_) return;
  {
    // The request and the stream belong to the context, so they go first and under the lock. The
    // scope ends before the connection is destroyed, because that joins the loop thread and frees
    // the lock itself.
    pulse::PulseConnection::Lock lock(*connection_);
    timing_request_.reset();
    if (stream_) {
      pa_stream_set_state_callback(stream_.get(), nullptr, nullptr);
      pa_stream_disconnect(stream_.get());
      stream_.reset();
    }
  }
  connection_.reset();
}

bool PulsePlayback::Connect(int* error) {
  if (connection_) return true;
  auto connection = std::make_unique<pulse::PulseConnection>();
  // Runs on the loop thread, so it only sets an atomic flag.
  connection->SetOnLost([this] { failed_ = true; });
  if (!connection->Connect("Orvane", error)) return false;
  // Kept only on success, so a failed attempt can be repeated with a fresh connection.
  connection_ = std::move(connection);
  return true;
}

bool PulsePlayback::OpenStream(const char* name, int* error, uint64_t latencyUsec) {
  auto fail = [&](int code) {
    if (error) *error = code;
    return false;
  };
  if (!connection_) return fail(ENOTCONN);
  if (stream_) return true;
  pulse::PulseConnection::Lock lock(*connection_);
  pa_channel_map map;
  pa_channel_map_init_stereo(&map);
  stream_.reset(pa_stream_new(connection_->context(), name, &kSpec, &map));
  if (!stream_) return fail(connection_->LastError());
  pa_stream_set_state_callback(stream_.get(), &PulsePlayback::OnStreamState, this);
  pa_buffer_attr attributes;
  attributes.maxlength = static_cast<uint32_t>(-1);
  // The default of 100000 microseconds is 4800 frames of 4 bytes, so 19200 bytes.
  attributes.tlength = static_cast<uint32_t>(pa_usec_to_bytes(latencyUsec, &kSpec));
  // Zero lets the stream start without data and run on through a gap; the fields set to -1 are
  // left to the server.
  attributes.prebuf = 0;
  attributes.minreq = static_cast<uint32_t>(-1);
  attributes.fragsize = static_cast<uint32_t>(-1);
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
  if (pa_stream_connect_playback(stream_.get(), nullptr, &attributes, flags, nullptr, nullptr) < 0) {
    // Read before the stream is released, so that the cleanup cannot replace the error.
    const int code = connection_->LastError();
    pa_stream_set_state_callback(stream_.get(), nullptr, nullptr);
    stream_.reset();
    return fail(code);
  }
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream_.get());
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state)) {
      const int code = connection_->LastError();
      pa_stream_set_state_callback(stream_.get(), nullptr, nullptr);
      stream_.reset();
      return fail(code);
    }
    pa_threaded_mainloop_wait(connection_->loop());
  }
  written_ = 0;
  corked_ = true;
  return true;
}

void PulsePlayback::OnStreamState(pa_stream* stream, void* self) {
  auto* playback = static_cast<PulsePlayback*>(self);
  // Wakes OpenStream. connection_ is set whenever this runs, as Release removes the callback
  // before dropping it.
  pa_threaded_mainloop_signal(playback->connection_->loop(), 0);
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) playback->failed_ = true;
}

bool PulsePlayback::good() const { return stream_ && !failed_; }

size_t PulsePlayback::WritableFrames() const {
  if (!good()) return 0;
  pulse::PulseConnection::Lock lock(*connection_);
  const size_t bytes = pa_stream_writable_size(stream_.get());
  // libpulse reports failure as the largest size_t, which would otherwise look like enormous room.
  return bytes == static_cast<size_t>(-1) ? 0 : bytes / kFrameBytes;
}

bool PulsePlayback::Write(const int16_t* samples, size_t frames) {
  if (!good()) return false;
  if (frames == 0) return true;
  pulse::PulseConnection::Lock lock(*connection_);
  // With no free callback libpulse copies the samples, so the caller may reuse the buffer on
  // return. The relative seek of 0 appends to what was written before.
  if (pa_stream_write(stream_.get(), samples, frames * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) return false;
  written_ += frames;
  return true;
}

void PulsePlayback::SetCorked(bool corked) {
  if (!good()) return;
  pulse::PulseConnection::Lock lock(*connection_);
  Forget(pa_stream_cork(stream_.get(), corked ? 1 : 0, nullptr, nullptr));
  corked_ = corked;
  // Asks for figures taken after the change, as the older ones describe the previous state.
  RefreshTiming();
}

void PulsePlayback::Flush() {
  if (!good()) return;
  pulse::PulseConnection::Lock lock(*connection_);
  Forget(pa_stream_flush(stream_.get(), nullptr, nullptr));
  written_ = 0;
}

std::optional<double> PulsePlayback::PlayedSeconds() const {
  if (!good()) return std::nullopt;
  pulse::PulseConnection::Lock lock(*connection_);
  // The answer arrives later; this call works with the latest figures already received.
  RefreshTiming();
  // Computed from the server's own figures: libpulse's interpolation stalls after a flush while
  // corked, and its latency stays at 0 once everything written has been played.
  const pa_timing_info* timing = pa_stream_get_timing_info(stream_.get());
  // Unknown until the server has told where the stream stands after a flush.
  if (!timing || timing->write_index_corrupt || timing->read_index_corrupt) return std::nullopt;
  // Byte position of the last flush. With a write index of 384000 and 48000 frames written it is
  // 384000 - 192000 = 192000. A read index of 288000 then gives 96000 / 192000 = 0.5 s, and 20000
  // microseconds in the sink leave 0.48 s heard.
  const int64_t flushed_at = timing->write_index - static_cast<int64_t>(written_ * kFrameBytes);
  double played = static_cast<double>(timing->read_index - flushed_at) / (kSampleRate * kFrameBytes) -
                  static_cast<double>(timing->sink_usec) / 1e6;
  // Figures 10 ms old would lag by that much, so their age is added, but only while the clock is
  // moving.
  if (timing->playing && !corked_) played += static_cast<double>(pa_timeval_age(&timing->timestamp)) / 1e6;
  // Just after a flush the sink's share can exceed what was read, which would give a negative
  // time.
  return std::max(played, 0.0);
}

std::optional<double> PulsePlayback::SinkLatencySeconds() const {
  if (!good()) return std::nullopt;
  pulse::PulseConnection::Lock lock(*connection_);
  // Sends no request of its own, so the value is as recent as the last timing update.
  const pa_timing_info* timing = pa_stream_get_timing_info(stream_.get());
  if (!timing) return std::nullopt;
  return static_cast<double>(timing->sink_usec) / 1e6;
}

void PulsePlayback::RefreshTiming() const {
  // Frequent callers of PlayedSeconds thus share one request in flight instead of piling them up.
  if (timing_request_ && pa_operation_get_state(timing_request_.get()) == PA_OPERATION_RUNNING) return;
  timing_request_.reset(pa_stream_update_timing_info(stream_.get(), nullptr, nullptr));
}

void PulsePlayback::SetVolume(double linear) {
  // NaN would pass through the clamp unchanged, so it is refused here along with infinities.
  if (!good() || !std::isfinite(linear)) return;
  pulse::PulseConnection::Lock lock(*connection_);
  pa_cvolume volume;
  pa_cvolume_set(&volume, kChannels, pa_sw_volume_from_linear(std::clamp(linear, 0.0, 1.0)));
  Forget(pa_context_set_sink_input_volume(connection_->context(), pa_stream_get_index(stream_.get()), &volume,
                                          nullptr, nullptr));
}

void PulsePlayback::RunOnLoopThread(void (*task)()) {
  if (!connection_ || task == nullptr) return;
  pulse::PulseConnection::Lock lock(*connection_);
  // Only queues the task and returns without waiting for it. The function pointer itself travels
  // as the user data, so nothing has to be kept alive or freed.
  pa_mainloop_api_once(
      pa_threaded_mainloop_get_api(connection_->loop()),
      [](pa_mainloop_api*, void* userdata) { reinterpret_cast<void (*)()>(userdata)(); },
      reinterpret_cast<void*>(task));
}

}  // namespace orvane
