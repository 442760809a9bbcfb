#include "audio_capture.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "audio_source_list.h"
#include <orvane_capture/native/foundation/clock.h>
#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <orvane_capture/native/platform/pulse/pulse_queries.h>

namespace orvane {
namespace {

// Room for the sound of a stall of this process: what does not fit is lost by the server.
constexpr pa_usec_t kBufferUsec = 2000000;
constexpr pa_usec_t kFragmentUsec = 20000;
// What a prepared stream keeps for its receiver: the sound of the moments before a take's start.
constexpr double kKeptSeconds = 0.5;
// How often the server is asked where the stream stands.
constexpr double kTimingIntervalSeconds = 0.1;
// Reports whose median places the stream.
constexpr size_t kAnchorReports = 3;

double Seconds(const timespec& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9; }

// CLOCK_REALTIME (the server's report times) less CLOCK_MONOTONIC (NowSeconds), now.
double WallMinusMonotonic() {
  timespec wall{}, monotonic{};
  clock_gettime(CLOCK_REALTIME, &wall);
  clock_gettime(CLOCK_MONOTONIC, &monotonic);
  return Seconds(wall) - Seconds(monotonic);
}

}  // namespace

AudioCapture::~AudioCapture() { Stop(); }

bool AudioCapture::Start(const std::string& source_id, SamplesCallback on_samples) {
  Stop();
  on_samples_ = std::move(on_samples);
  loopback_ = source_id == kSystemAudioSourceId;
  if (Open(source_id)) return true;
  Stop();
  return false;
}

bool AudioCapture::Prepare(const std::string& source_id) {
  if (!Start(source_id, nullptr)) return false;
  pulse::PulseConnection::Lock lock(*connection_);
  prepared_for_ = source_id;
  return true;
}

bool AudioCapture::Attach(SamplesCallback on_samples) {
  if (!connection_ || !prepared_for_) return false;
  pulse::PulseConnection::Lock lock(*connection_);
  if (!running_) return false;
  // The loop thread waits on the lock meanwhile: the receiver gets the kept sound first, in order.
  kept_.Drain([&](const float* samples, uint32_t frames, double seconds) {
    if (on_samples) on_samples(samples, frames, seconds);
  });
  prepared_for_.reset();
  on_samples_ = std::move(on_samples);
  captured_frames_ = 0;
  packets_ = 0;
  return true;
}

bool AudioCapture::Detach(const std::string& source_id) {
  if (!connection_) return false;
  pulse::PulseConnection::Lock lock(*connection_);
  if (!running_) return false;
  // Under the lock the old receiver is called no more; the stream's anchor and frame count go on.
  on_samples_ = nullptr;
  kept_.Clear();
  prepared_for_ = source_id;
  return true;
}

bool AudioCapture::RecordsFrom(const std::string& source_id) const {
  return connection_ && running_ && (source_id == kSystemAudioSourceId) == loopback_ &&
         SourceNameFor(source_id) == source_name_;
}

// The server's name of the source an id stands for now; empty when there is none.
std::string AudioCapture::SourceNameFor(const std::string& source_id) const {
  const auto names = pulse::QueryServerNames(*connection_);
  if (source_id == kSystemAudioSourceId) {
    const auto sink = names ? pulse::QuerySink(*connection_, names->defaultSink) : std::nullopt;
    return sink ? sink->monitorSource : std::string();
  }
  if (source_id.empty() && names) return names->defaultSource;
  return source_id;
}

void AudioCapture::KeepPacket(const float* samples, uint32_t frames, double seconds) {
  kept_.Push(samples, frames, seconds);
  kept_.DropOldest([&](double time) { return time < seconds - kKeptSeconds; });
}

bool AudioCapture::Open(const std::string& source_id) {
  auto connection = std::make_unique<pulse::PulseConnection>();
  connection->SetOnLost([this] { ReportLost(); });
  int error = 0;
  if (!connection->Connect("Orvane", &error)) {
    AppendHresult("audio: no device enumerator", error);
    return false;
  }
  connection_ = std::move(connection);

  const auto source = pulse::QuerySource(*connection_, SourceNameFor(source_id));
  // The default microphone is never the monitor of a sink.
  if (!source || (source_id.empty() && source->isMonitor)) {
    const int code = source ? 0 : connection_->LastError();
    AppendHresult("audio: endpoint not found", code != 0 && code != EIO ? code : ENOENT);
    return false;
  }
  if (!pa_sample_spec_valid(&source->sampleSpec)) {
    AppendHresult("audio: no mix format", EINVAL);
    return false;
  }
  source_name_ = source->name;

  pa_sample_spec spec = source->sampleSpec;
  spec.format = StreamSampleFormat(spec.format);
  pa_channel_map map = source->channelMap;
  if (!pa_channel_map_compatible(&map, &spec)) pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT);
  layout_ = LayoutOf(spec.format);
  channels_ = spec.channels;
  kept_.SetChannels(channels_);
  held_.SetChannels(channels_);
  sample_rate_ = spec.rate;

  pulse::PulseConnection::Lock lock(*connection_);
  stream_.reset(pa_stream_new(connection_->context(), "Orvane", &spec, &map));
  if (!stream_) {
    AppendHresult("audio: activate failed", connection_->LastError());
    return false;
  }
  pa_stream_set_state_callback(stream_.get(), &AudioCapture::OnStreamState, this);
  pa_stream_set_read_callback(stream_.get(), &AudioCapture::OnRead, this);
  pa_buffer_attr attributes;
  attributes.maxlength = static_cast<uint32_t>(pa_usec_to_bytes(kBufferUsec, &spec));
  attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFragmentUsec, &spec));
  attributes.tlength = attributes.prebuf = attributes.minreq = static_cast<uint32_t>(-1);
  // DONT_MOVE: when the source goes, the stream fails instead of following another device. Timing
  // reports are asked for by the capture itself (RequestTiming) and read as they are.
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
  if (pa_stream_connect_record(stream_.get(), source->name.c_str(), &attributes, flags) < 0) {
    AppendHresult("audio: initialise failed", connection_->LastError());
    return false;
  }
  for (;;) {
    const pa_stream_state_t state = pa_stream_get_state(stream_.get());
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state)) {
      AppendHresult("audio: initialise failed", connection_->LastError());
      return false;
    }
    pa_threaded_mainloop_wait(connection_->loop());
  }
  captured_frames_ = 0;
  packets_ = 0;
  timing_pending_ = false;
  timing_fresh_ = false;
  timing_asked_at_ = 0;
  report_usable_ = false;
  anchors_.clear();
  held_.Clear();
  frames_read_ = 0;
  first_frame_known_ = false;
  device_lost_ = false;
  running_ = true;
  return true;
}

void AudioCapture::Stop() {
  running_ = false;
  // The loop thread cannot join itself; the owner's later Stop releases the stream.
  if (connection_ && connection_->InLoopThread()) return;
  if (connection_) {
    pulse::PulseConnection::Lock lock(*connection_);
    if (stream_) {
      pa_stream_set_read_callback(stream_.get(), nullptr, nullptr);
      pa_stream_set_state_callback(stream_.get(), nullptr, nullptr);
      pa_stream_disconnect(stream_.get());
      stream_.reset();
    }
  }
  connection_.reset();
  // No loop thread is left to keep packets.
  prepared_for_.reset();
  kept_.Clear();
  held_.Clear();
}

void AudioCapture::OnStreamState(pa_stream* stream, void* self) {
  auto* capture = static_cast<AudioCapture*>(self);
  pa_threaded_mainloop_signal(capture->connection_->loop(), 0);
  if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) capture->ReportLost();
}

void AudioCapture::OnRead(pa_stream* stream, size_t, void* self) {
  auto* capture = static_cast<AudioCapture*>(self);
  while (pa_stream_readable_size(stream) > 0) {
    const void* data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
    // Packets that come while Start still waits for the stream belong to no take.
    if (capture->running_) capture->HandlePacket(data, bytes);
    pa_stream_drop(stream);
  }
  capture->RequestTiming();
}

void AudioCapture::RequestTiming() {
  const double now = NowSeconds();
  if (timing_pending_ || now - timing_asked_at_ < kTimingIntervalSeconds) return;
  pulse::OperationPtr operation(pa_stream_update_timing_info(stream_.get(), &AudioCapture::OnTimingUpdated, this));
  if (!operation) return;
  timing_pending_ = true;
  timing_asked_with_data_ = packets_ > 0;
  timing_asked_at_ = now;
  // Asked right behind the report, so that the server answers both from the same moment.
  pulse::OperationPtr info(pa_context_get_source_output_info(connection_->context(), pa_stream_get_index(stream_.get()),
                                                             &AudioCapture::OnRecordingInfo, this));
  info_asked_ = info != nullptr;
}

// When the frame at the stream's read index was captured, or for the monitor of a sink, when it is
// played: the frame the server wrote next was captured source_usec before the report (the device
// still held it), a monitor's frame plays sink_usec after the sink mixed it, and the frames still
// queued come before it. libpulse's own latency is smoothed from the stream's first report, made
// before any sound flowed, and stays off by the server's start-up delay (often 150 ms) for about
// half a second; a report made while sound flowed places the frame exactly.
void AudioCapture::OnTimingUpdated(pa_stream* stream, int success, void* self) {
  auto* capture = static_cast<AudioCapture*>(self);
  const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
  const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
  capture->report_usable_ = timing != nullptr && spec != nullptr && capture->timing_asked_with_data_ &&
                            !timing->write_index_corrupt && !timing->read_index_corrupt;
  if (capture->report_usable_) {
    const double reported = static_cast<double>(timing->timestamp.tv_sec) +
                            static_cast<double>(timing->timestamp.tv_usec) / 1e6 - WallMinusMonotonic();
    const auto bytes_per_second = static_cast<double>(pa_bytes_per_second(spec));
    // libpulse took what this side still holds off the server's read index.
    const auto server_read = timing->read_index + static_cast<int64_t>(pa_stream_readable_size(stream));
    capture->reported_next_ = reported - static_cast<double>(timing->source_usec) / 1e6 +
                              static_cast<double>(timing->sink_usec) / 1e6 -
                              static_cast<double>(timing->write_index - timing->read_index) / bytes_per_second;
    capture->reported_frames_ = capture->frames_read_;
    capture->queued_at_report_ = static_cast<double>(timing->write_index - server_read) / bytes_per_second;
  }
  if (!capture->info_asked_) {
    // Without the recording's latency, the report alone places the packets.
    capture->timing_pending_ = false;
    if (capture->report_usable_) capture->AddAnchor(0);
  }
}

// The server holds back, out of its timing reports, as much of a sink's monitor as the sink could
// still rewind (a recording cannot take sound back): some 10 ms on a null sink once a player with a
// deep buffer plays, more on a sink that keeps more. The recording's own latency counts it with the
// server's queue, which the report just before gave; it moves with the report when the sink
// rewinds, so each report is taken with its own.
void AudioCapture::OnRecordingInfo(pa_context*, const pa_source_output_info* info, int eol, void* self) {
  auto* capture = static_cast<AudioCapture*>(self);
  if (eol == 0 && info != nullptr) {
    if (!capture->report_usable_) return;
    capture->AddAnchor(std::max(0.0, static_cast<double>(info->buffer_usec) / 1e6 - capture->queued_at_report_));
    capture->report_usable_ = false;
    return;
  }
  // The end of the answer, or a failure: the report is then taken as it is.
  capture->timing_pending_ = false;
  if (capture->report_usable_) capture->AddAnchor(0);
}

// The stream's frames follow each other at the sink's or the device's pace, so each report tells
// when the stream's first frame was captured; the median of the last ones is kept, which passes
// over a report answered late or caught in a rewind and follows a real change (a sink that was
// suspended) at the second report that shows it.
void AudioCapture::AddAnchor(double held_back) {
  anchors_.push_back(reported_next_ - held_back - static_cast<double>(reported_frames_) / sample_rate_);
  if (anchors_.size() > kAnchorReports) anchors_.pop_front();
  std::vector<double> sorted(anchors_.begin(), anchors_.end());
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<ptrdiff_t>(sorted.size() / 2), sorted.end());
  anchor_ = sorted[sorted.size() / 2];
  if (!timing_fresh_) {
    timing_fresh_ = true;
    first_frame_seconds_ = anchor_;
    first_frame_known_ = true;
    DeliverHeld();
  }
}

double AudioCapture::FrameSeconds(uint64_t frame) const { return anchor_ + static_cast<double>(frame) / sample_rate_; }

// When this process reads a packet tells nothing of when it was captured: a starved loop thread
// reads seconds of sound late, in bursts. Until the server's first report, packets wait for it.
void AudioCapture::Hold(const float* samples, uint32_t frames) {
  held_.Push(samples, frames, static_cast<double>(frames_read_));
  // As much as the server itself keeps for this stream; older sound is lost, as it would be there.
  const double limit = static_cast<double>(kBufferUsec) / 1e6 * sample_rate_;
  const double end = static_cast<double>(frames_read_ + frames);
  held_.DropOldest([&](double first) { return end - first > limit; }, 1);
}

void AudioCapture::DeliverHeld() {
  held_.Drain([this](const float* samples, uint32_t frames, double first) {
    Deliver(samples, frames, FrameSeconds(static_cast<uint64_t>(first)));
  });
}

void AudioCapture::Deliver(const float* samples, uint32_t frames, double seconds) {
  if (on_samples_) {
    on_samples_(samples, frames, seconds);
  } else if (prepared_for_) {
    KeepPacket(samples, frames, seconds);
  }
}

void AudioCapture::HandlePacket(const void* data, size_t bytes) {
  const size_t frame_bytes = size_t{channels_} * (layout_.bitsPerSample / 8);
  const auto frames = static_cast<uint32_t>(frame_bytes == 0 ? 0 : bytes / frame_bytes);
  if (frames == 0) return;
  const size_t count = size_t{frames} * channels_;
  if (scratch_.size() < count) scratch_.resize(count);
  ConvertSamples(data, count, layout_, scratch_.data());

  ++packets_;
  const float peak = PeakOf(scratch_.data(), count);
  level_ = NextLevel(level_, peak);
  if (timing_fresh_) {
    Deliver(scratch_.data(), frames, FrameSeconds(frames_read_));
  } else {
    Hold(scratch_.data(), frames);
  }
  frames_read_ += frames;
  // A hole, or pure digital silence (a monitor while nothing plays), carries no sound.
  if (data && peak > 0) captured_frames_ += frames;
}

std::optional<double> AudioCapture::firstFrameSeconds() const {
  if (!first_frame_known_) return std::nullopt;
  return first_frame_seconds_.load();
}

void AudioCapture::ReportLost() {
  if (!running_.exchange(false)) return;
  device_lost_ = true;
  level_ = 0;
  // A stream opened ahead belongs to no take yet: the take opens its own.
  if (!prepared_for_) DiagnosticsLog("audio: device lost during the take");
}

}  // namespace orvane
