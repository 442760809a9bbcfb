#include "take_writer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <thread>

#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <orvane_capture/native/capture/gpu_device.h>
#include "take_file.h"

namespace orvane {
namespace {

constexpr int kTakeQuality = 2;  // "standard"
// The sound stream is placed by the median of its last packets' times, once half a second has
// come (the server's timing settles meanwhile), so that a late or early reading does not move it;
// after that only a lasting jump beyond kSoundJump (a stall, or samples the server dropped) does.
constexpr double kSoundPlacementSeconds = 0.5;
constexpr size_t kPlacementPackets = 9;
constexpr size_t kSteadyPackets = 5;
constexpr size_t kAnchorWindow = 64;
constexpr double kSoundJump = 0.04;
constexpr double kHeldSoundLimit = 5.0;  // seconds kept while the file has not begun
// Sound is encoded no further than the pictures given to the encoder, so that none is already in
// the file beyond the last picture when the take stops; a picture that stalls holds it this long
// at most.
constexpr double kSoundAheadLimit = 1.0;

double Median(const std::deque<double>& values, size_t last) {
  const size_t count = std::min(last, values.size());
  std::vector<double> recent(values.end() - static_cast<ptrdiff_t>(count), values.end());
  std::nth_element(recent.begin(), recent.begin() + static_cast<ptrdiff_t>(count / 2), recent.end());
  return recent[count / 2];
}
// Two fragments a second, whether or not a key frame starts them: a crash loses at most the half
// second being written, and the take's first fragment reaches the disk well within its first second.
constexpr const char* kFragmentMicroseconds = "500000";
constexpr int64_t kMaxInterleaveMicroseconds = 500'000;
// Kept allocated ahead of the file's end: a few seconds of video and the file's closing boxes.
constexpr int64_t kHeadroomSeconds = 4;
constexpr int64_t kHeadroomExtraBytes = 4 * 1024 * 1024;
constexpr unsigned kMaxEncoderThreads = 6;

// The take's file is its TakeFile's, not the context's.
void CloseFormat(AVFormatContext* format) { avformat_free_context(format); }


}  // namespace

void MapToTrackChannels(const float* in, int frames, int in_channels, int track_channels, float* out) {
  for (int f = 0; f < frames; ++f) {
    const float* frame = in + static_cast<ptrdiff_t>(f) * in_channels;
    for (int j = 0; j < track_channels; ++j) {
      float value;
      if (in_channels > 2) {
        value = (frame[j] + frame[2]) / 2;
      } else {
        value = frame[j < in_channels ? j : 0];
      }
      out[static_cast<ptrdiff_t>(f) * track_channels + j] = std::clamp(value, -1.0f, 1.0f);
    }
  }
}

// The sound track: the capture's samples are mapped to the track's channels, resampled to the
// encoder's rate and planar layout, and cut into the encoder's frames.
struct TakeWriter::Sound {
  CodecContextPtr encoder;
  AVStream* stream = nullptr;
  ResamplerPtr resampler;
  AudioFifoPtr fifo;
  FramePtr frame;
  int capture_channels = 2;
  int capture_rate = 48000;
  int track_channels = 2;
  int64_t next_pts = 0;      // in the encoder's samples
  int64_t frames_in = 0;     // track frames (at the capture's rate) given to the encoder so far
  int64_t lead = 0;          // the encoder's priming, in its samples
  int64_t offset = 0;        // the track frame of the take's time 0
  int64_t limit = std::numeric_limits<int64_t>::max();  // track frames beyond which nothing goes
  // The capture's stream frame n is track frame n + shift.
  int64_t stream_frames = 0;
  int64_t shift = 0;
  bool placed = false;
  std::deque<double> anchors;  // per packet: the take time of stream frame 0 it implies
  std::vector<float> held;     // the stream's first samples, until it is placed
  std::vector<float> mapped;
  std::vector<float> planar;

  int64_t FrameAt(double seconds) const { return std::llround(seconds * capture_rate) + offset; }
  // The encoder's sample that track frame `frame` becomes.
  int64_t SampleOf(int64_t frame) const { return av_rescale(frame, encoder->sample_rate, capture_rate); }
  double end() const { return std::max(0.0, static_cast<double>(frames_in - offset) / capture_rate); }
};

TakeWriter::TakeWriter() : format_(nullptr, &CloseFormat), held_video_(av_packet_alloc()) {}

TakeWriter::~TakeWriter() = default;

bool TakeWriter::Create(const std::string& path, int width, int height, int fps,
                        std::optional<CapturedSoundFormat> sound, std::string& message,
                        CodecContextPtr prepared) {
  fps_ = fps;
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str()) < 0 || format == nullptr) {
    message = "Orvane n'a pas pu créer le fichier vidéo.";
    return false;
  }
  format_.reset(format);
  const int64_t headroom = VideoBitRate(width, height, fps, kTakeQuality) / 8 * kHeadroomSeconds + kHeadroomExtraBytes;
  file_ = TakeFile::Create(path, headroom);
  if (!file_) {
    AppendHresult("writer: create failed", AVERROR(errno));
    message = "Orvane n'a pas pu créer le fichier vidéo.";
    format_.reset();
    return false;
  }
  format_->pb = file_->io();
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (!OpenVideo(width, height, fps, std::move(prepared), message)) {
    format_.reset();
    return false;
  }
  if (sound && !OpenAudio(*sound)) audio_.reset();
  // Each track of the file starts at its first decoding time: the first picture then plays after
  // the encoder's reordering delay, the first sound after the AAC encoder's priming. The sound is
  // moved by their difference so that what was captured together plays together.
  video_lead_ = static_cast<int64_t>(video_encoder_->has_b_frames) * (10'000'000 / fps);
  if (audio_) {
    const AVCodecContext& encoder = *audio_->encoder;
    audio_->lead = encoder.initial_padding;
    const double difference = static_cast<double>(video_lead_) / 10'000'000 -
                              static_cast<double>(encoder.initial_padding) / encoder.sample_rate;
    audio_->offset = std::llround(difference * audio_->capture_rate);
  }
  return true;
}

// The take's video encoder, configured but not opened; none when it cannot be configured.
static CodecContextPtr TakeVideoEncoder(int width, int height, int fps, bool global_header) {
  const int64_t bit_rate = VideoBitRate(width, height, fps, kTakeQuality);
  CodecContextPtr encoder = MakeH264OutputType(width, height, fps, bit_rate);
  const auto input = MakeNv12InputType(width, height, fps);
  if (!encoder || !input || !SetVideoInputType(encoder.get(), *input)) return nullptr;
  ApplyEncoderTuning(encoder.get(), bit_rate, kTakeQuality, 30);
  ApplyTakeKeyFrameInterval(encoder.get(), fps);
  // The capture path must keep up with 60 fps at 1920x1080 on two cores.
  av_opt_set(encoder->priv_data, "preset", "superfast", 0);
  // The encoder holds a frame per thread before it gives any back, frames a crash would lose: a few
  // threads keep up with the capture, where as many as a large machine allows would hold a second.
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  encoder->thread_count = static_cast<int>(std::min(kMaxEncoderThreads, cores + cores / 2));
  // A picture asked to be a key frame is an IDR picture, which no later picture looks past.
  av_opt_set(encoder->priv_data, "forced-idr", "1", 0);
  if (global_header) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  return encoder;
}

bool TakeWriter::OpenVideo(int width, int height, int fps, CodecContextPtr prepared, std::string& message) {
  const bool global_header = (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
  if (prepared && ((prepared->flags & AV_CODEC_FLAG_GLOBAL_HEADER) != 0) == global_header) {
    video_encoder_ = std::move(prepared);
    warmed_up_ = true;
  } else {
    video_encoder_ = TakeVideoEncoder(width, height, fps, global_header);
  }
  if (!video_encoder_) {
    message = "Orvane n'a pas pu configurer l'encodeur.";
    return false;
  }

  const int code = warmed_up_ ? 0 : avcodec_open2(video_encoder_.get(), video_encoder_->codec, nullptr);
  video_stream_ = code < 0 ? nullptr : avformat_new_stream(format_.get(), nullptr);
  if (video_stream_ == nullptr ||
      avcodec_parameters_from_context(video_stream_->codecpar, video_encoder_.get()) < 0) {
    AppendHresult("writer: video stream failed", code < 0 ? code : AVERROR(ENOMEM));
    message = "Cet ordinateur ne peut pas encoder en H.264.";
    return false;
  }
  video_stream_->time_base = video_encoder_->time_base;
  video_stream_->avg_frame_rate = AVRational{fps, 1};
  return true;
}

bool TakeWriter::OpenAudio(const CapturedSoundFormat& sound) {
  auto track = std::make_unique<Sound>();
  track->capture_channels = std::max(1, sound.channels);
  track->capture_rate = sound.sampleRate > 0 ? sound.sampleRate : 48000;
  track->track_channels = track->capture_channels < 2 ? 1 : 2;
  track->encoder = MakeAacOutputType(track->track_channels);
  int code = AVERROR(EINVAL);
  if (track->encoder) {
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) track->encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    code = avcodec_open2(track->encoder.get(), track->encoder->codec, nullptr);
  }
  if (code >= 0) {
    track->stream = avformat_new_stream(format_.get(), nullptr);
    if (track->stream == nullptr ||
        avcodec_parameters_from_context(track->stream->codecpar, track->encoder.get()) < 0) {
      code = AVERROR(ENOMEM);
    }
  }
  if (code >= 0) {
    track->stream->time_base = track->encoder->time_base;
    AVChannelLayout layout;
    av_channel_layout_default(&layout, track->track_channels);
    SwrContext* resampler = nullptr;
    code = swr_alloc_set_opts2(&resampler, &track->encoder->ch_layout, track->encoder->sample_fmt,
                               track->encoder->sample_rate, &layout, AV_SAMPLE_FMT_FLT, track->capture_rate, 0,
                               nullptr);
    track->resampler.reset(resampler);
    if (code >= 0) code = swr_init(track->resampler.get());
  }
  if (code >= 0) {
    track->fifo.reset(av_audio_fifo_alloc(track->encoder->sample_fmt, track->track_channels,
                                          track->encoder->frame_size * 4));
    track->frame.reset(av_frame_alloc());
    if (!track->fifo || !track->frame) code = AVERROR(ENOMEM);
  }
  if (code < 0) {
    AppendHresult("writer: audio stream refused", code);
    return false;
  }
  audio_ = std::move(track);
  return true;
}

// Whether the encoder took frames; see TakeWriter::WarmUp.
static bool WarmUpEncoder(AVCodecContext& encoder, int fps) {
  // The encoder's first frames cost several times the later ones while its threads, its memory and
  // the processor come up to speed, and the take's first frames would be lost waiting for it. It
  // is run through frames of its own before the take's first, at negative times: their packets are
  // dropped and the take's first frame is forced to an IDR picture, which refers to none of them.
  // Moving bands make it do the work of a changing screen.
  constexpr int kFrames = 16;
  FramePtr picture = CreateNv12Frame(encoder.width, encoder.height);
  PacketPtr packet(av_packet_alloc());
  bool warmed = false;
  if (!picture || !packet) return warmed;
  for (int i = 0; i < kFrames; ++i) {
    if (av_frame_make_writable(picture.get()) < 0) return warmed;
    for (int y = 0; y < picture->height; ++y) {
      uint8_t* row = picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0];
      for (int x = 0; x < picture->width; ++x) row[x] = static_cast<uint8_t>(((x + 7 * i) ^ (y - 5 * i)) * 3);
    }
    for (int y = 0; y < picture->height / 2; ++y) {
      memset(picture->data[1] + static_cast<ptrdiff_t>(y) * picture->linesize[1], 96 + 8 * i + y % 32,
             static_cast<size_t>(picture->width));
    }
    picture->pts = static_cast<int64_t>(i - kFrames) * 10'000'000 / fps;
    if (avcodec_send_frame(&encoder, picture.get()) < 0) return warmed;
    warmed = true;
    while (avcodec_receive_packet(&encoder, packet.get()) >= 0) av_packet_unref(packet.get());
  }
  return warmed;
}

void TakeWriter::WarmUp() {
  if (!warmed_up_ && video_encoder_) warmed_up_ = WarmUpEncoder(*video_encoder_, fps_);
}

CodecContextPtr TakeWriter::PrepareVideoEncoder(int width, int height, int fps) {
  // An MP4 file keeps the encoder's headers once, in its index.
  CodecContextPtr encoder = TakeVideoEncoder(width, height, fps, true);
  if (!encoder || avcodec_open2(encoder.get(), encoder->codec, nullptr) < 0) return nullptr;
  if (!WarmUpEncoder(*encoder, fps)) return nullptr;
  return encoder;
}

bool TakeWriter::Begin() {
  AVDictionary* options = nullptr;
  // A fragment at each key frame and at least every half second, each written out as soon as it
  // is complete: a take cut short by a crash still plays up to its last fragment.
  av_dict_set(&options, "movflags", "+frag_keyframe+empty_moov+default_base_moof", 0);
  av_dict_set(&options, "frag_duration", kFragmentMicroseconds, 0);
  {
    std::lock_guard lock(writer_lock_);
    if (!format_) return false;
    // Both tracks start at 0 and never go below; the muxer must not move one against the other.
    format_->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    const int code = avformat_write_header(format_.get(), &options);
    av_dict_free(&options);
    if (code < 0) {
      AppendHresult("writer: BeginWriting failed", code);
      return false;
    }
    WriteOutLocked();
    begun_ = true;
  }
  if (on_fragment_) on_fragment_();
  return true;
}

bool TakeWriter::WriteOutLocked() { return file_ && file_->WritePending(); }

bool TakeWriter::SyncFile() const { return file_ && file_->Sync(); }

bool TakeWriter::diskFull() const { return file_ && file_->diskFull(); }

uint64_t TakeWriter::FreeDiskBytes() const { return file_ ? file_->FreeBytes() : 0; }

TakeFile::Place TakeWriter::KeepFileInPlace() {
  return file_ ? file_->KeepInPlace(writer_lock_) : TakeFile::Place::kInPlace;
}

bool TakeWriter::Mux(AVPacket* packet, AVStream* stream, AVRational from, int64_t lead) {
  // Lifts the encoder's first decoding time to 0, where the file's track starts.
  if (packet->pts != AV_NOPTS_VALUE) packet->pts += lead;
  if (packet->dts != AV_NOPTS_VALUE) packet->dts += lead;
  av_packet_rescale_ts(packet, from, stream->time_base);
  packet->stream_index = stream->index;
  if (stream == video_stream_) checksums_.Add(*packet, stream->time_base);
  bool fragment = false;
  bool ok;
  {
    std::lock_guard lock(writer_lock_);
    if (const int code = av_interleaved_write_frame(format_.get(), packet); code < 0) {
      failed_ = true;
      LogHresultOnce("writer: WriteSample failed", code);
    }
    // Sound that stalls must not hold the picture back in memory: once the picture's first
    // packet has set the file's time origin, the muxer waits for sound half a second at most.
    if (stream == video_stream_) format_->max_interleave_delta = kMaxInterleaveMicroseconds;
    fragment = WriteOutLocked();
    ok = !failed_;
  }
  if (fragment && on_fragment_) on_fragment_();
  return ok;
}

bool TakeWriter::DrainVideo(bool flushing) {
  PacketPtr packet(av_packet_alloc());
  for (;;) {
    const int code = avcodec_receive_packet(video_encoder_.get(), packet.get());
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) {
      if (!flushing) AppendHresult("writer: WriteSample failed", code);
      return false;
    }
    // What the warm-up made is not part of the take.
    if (packet->pts != AV_NOPTS_VALUE && packet->pts < 0) {
      av_packet_unref(packet.get());
      continue;
    }
    if (!first_video_dts_) first_video_dts_ = packet->dts;
    if (!flushing) {
      if (!Mux(packet.get(), video_stream_, video_encoder_->time_base, video_lead_)) return false;
      continue;
    }
    // A picture's sample lasts until the next one is decoded, however many frames were left out
    // between, which the muxer tells from the next packet; the picture is told to last a frame at
    // most, so that none is declared to end past the take. The last one is held for its own.
    bool ok = true;
    if (held_video_->data) {
      held_video_->duration = std::clamp<int64_t>(packet->dts - held_video_->dts, 1, 10'000'000 / fps_);
      ok = Mux(held_video_.get(), video_stream_, video_encoder_->time_base, video_lead_);
      av_packet_unref(held_video_.get());
    }
    av_packet_move_ref(held_video_.get(), packet.get());
    if (!ok) return false;
  }
}

bool TakeWriter::MuxLastVideo(double duration) {
  if (!held_video_ || !held_video_->data || !first_video_dts_) return true;
  // The track lasts from its first decoding time for the take's duration. The last picture decoded
  // is decoded as late as it may, so that it is shown no further after its decoding than the first
  // picture is, and ends no later than the take.
  const int64_t shown_after = -*first_video_dts_;
  const int64_t end = std::llround(duration * 10'000'000) - shown_after;
  if (held_video_->pts != AV_NOPTS_VALUE) held_video_->dts = std::max(held_video_->dts, held_video_->pts - shown_after);
  held_video_->duration = std::max<int64_t>(1, end - held_video_->dts);
  const bool ok = Mux(held_video_.get(), video_stream_, video_encoder_->time_base, video_lead_);
  av_packet_unref(held_video_.get());
  return ok;
}

bool TakeWriter::WriteVideoFrame(const AVFrame& picture, int64_t index) {
  if (!begun_ || !video_encoder_) return false;
  const int64_t time = index * 10'000'000 / fps_;
  video_frames_given_ = std::max<int64_t>(video_frames_given_, index + 1);
  FramePtr sample = MakeVideoSample(picture, time, 10'000'000 / fps_);
  if (!sample) return false;
  if (index == 0 && warmed_up_) sample->pict_type = AV_PICTURE_TYPE_I;
  if (const int code = avcodec_send_frame(video_encoder_.get(), sample.get()); code < 0) {
    AppendHresult("writer: WriteSample failed", code);
    return false;
  }
  return DrainVideo(false);
}

double TakeWriter::audioEnd() const {
  std::lock_guard lock(audio_lock_);
  return audio_ ? audio_->end() : 0;
}

void TakeWriter::WriteAudioSamples(const float* samples, int frames, double seconds) {
  if (!audio_ || frames <= 0 || !std::isfinite(seconds)) return;
  std::lock_guard lock(audio_lock_);
  Sound& track = *audio_;
  track.mapped.resize(static_cast<size_t>(frames) * track.track_channels);
  MapToTrackChannels(samples, frames, track.capture_channels, track.track_channels, track.mapped.data());
  PlaceLocked(track.mapped.data(), frames, seconds);
}

void TakeWriter::PlaceLocked(const float* samples, int frames, double seconds) {
  Sound& track = *audio_;
  const int64_t first = track.stream_frames;
  track.stream_frames += frames;
  track.anchors.push_back(seconds - static_cast<double>(first) / track.capture_rate);
  if (track.anchors.size() > kAnchorWindow) track.anchors.pop_front();
  if (begun_) audio_written_ = true;
  if (!track.placed) {
    const auto held = static_cast<int64_t>(track.held.size()) / track.track_channels;
    // Kept from the stream's first frame on; what comes beyond the limit is lost (and padded).
    const bool kept = held == first && held < kHeldSoundLimit * track.capture_rate;
    if (kept) track.held.insert(track.held.end(), samples, samples + static_cast<ptrdiff_t>(frames) * track.track_channels);
    if (!begun_ || track.stream_frames < kSoundPlacementSeconds * track.capture_rate) return;
    PlaceHeldLocked();
    if (kept) return;
  } else {
    const int64_t wanted = track.FrameAt(Median(track.anchors, kSteadyPackets));
    if (std::llabs(wanted - track.shift) > kSoundJump * track.capture_rate) track.shift = wanted;
  }
  AppendLocked(samples, frames, first);
}

void TakeWriter::PlaceHeldLocked() {
  Sound& track = *audio_;
  track.shift = track.FrameAt(Median(track.anchors, kPlacementPackets));
  track.placed = true;
  const std::vector<float> held = std::move(track.held);
  track.held.clear();
  AppendLocked(held.data(), static_cast<int>(held.size() / track.track_channels), 0);
}

// Writes `frames` of the stream, from its frame `first`, at their place in the track: silence
// before them when they come after its end, their head dropped when they overlap it.
void TakeWriter::AppendLocked(const float* samples, int frames, int64_t first) {
  Sound& track = *audio_;
  const int64_t at = first + track.shift;
  PadLocked(at);
  const int64_t skip = std::clamp<int64_t>(track.frames_in - at, 0, frames);
  const int64_t count = std::min<int64_t>(frames - skip, track.limit - track.frames_in);
  if (count <= 0) return;
  EncodeLocked(samples + skip * track.track_channels, static_cast<int>(count));
}

void TakeWriter::EndAudioAt(double seconds) {
  if (!audio_) return;
  std::lock_guard lock(audio_lock_);
  audio_->limit = std::min(audio_->limit, audio_->FrameAt(std::max(seconds, 0.0)));
}

void TakeWriter::PadAudioSilence(double, double to) {
  if (!audio_) return;
  std::lock_guard lock(audio_lock_);
  PadLocked(audio_->FrameAt(to));
}

// Silence from the track's end up to track frame `to`, in pieces of at most one second.
void TakeWriter::PadLocked(int64_t to) {
  Sound& track = *audio_;
  const int64_t target = std::min(to, track.limit);
  std::vector<float> silence;
  while (target > track.frames_in) {
    const auto frames = static_cast<int>(std::min<int64_t>(target - track.frames_in, track.capture_rate));
    silence.assign(static_cast<size_t>(frames) * track.track_channels, 0.0f);
    EncodeLocked(silence.data(), frames);
  }
}

void TakeWriter::EncodeLocked(const float* track_samples, int frames) {
  Sound& track = *audio_;
  track.frames_in += frames;
  const int out_capacity = swr_get_out_samples(track.resampler.get(), frames);
  if (out_capacity <= 0) return;
  track.planar.resize(static_cast<size_t>(out_capacity) * track.track_channels);
  uint8_t* planes[2] = {reinterpret_cast<uint8_t*>(track.planar.data()),
                        reinterpret_cast<uint8_t*>(track.planar.data() + out_capacity)};
  const auto* input = reinterpret_cast<const uint8_t*>(track_samples);
  const int converted = swr_convert(track.resampler.get(), planes, out_capacity, &input, frames);
  if (converted <= 0) return;
  void* fifo_planes[2] = {planes[0], planes[1]};
  av_audio_fifo_write(track.fifo.get(), fifo_planes, converted);
  const int64_t pictures = track.SampleOf(track.FrameAt(static_cast<double>(video_frames_given_) / fps_));
  const bool stalled = av_audio_fifo_size(track.fifo.get()) > kSoundAheadLimit * track.encoder->sample_rate;
  DrainAudioLocked(stalled ? std::numeric_limits<int64_t>::max() : pictures, false);
}

// Encodes what the fifo holds up to the encoder's sample `up_to`, in whole frames unless flushing.
void TakeWriter::DrainAudioLocked(int64_t up_to, bool flushing) {
  Sound& track = *audio_;
  AVCodecContext* encoder = track.encoder.get();
  PacketPtr packet(av_packet_alloc());
  for (;;) {
    const int available =
        static_cast<int>(std::min<int64_t>(av_audio_fifo_size(track.fifo.get()), up_to - track.next_pts));
    if (available <= 0 || (!flushing && available < encoder->frame_size)) break;
    AVFrame* frame = track.frame.get();
    av_frame_unref(frame);
    frame->nb_samples = std::min(available, encoder->frame_size);
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0) return;
    av_audio_fifo_read(track.fifo.get(), reinterpret_cast<void**>(frame->data), frame->nb_samples);
    frame->pts = track.next_pts;
    track.next_pts += frame->nb_samples;
    if (avcodec_send_frame(encoder, frame) < 0) return;
    while (avcodec_receive_packet(encoder, packet.get()) >= 0) Mux(packet.get(), track.stream, encoder->time_base, track.lead);
  }
  if (!flushing) return;
  av_audio_fifo_reset(track.fifo.get());
  avcodec_send_frame(encoder, nullptr);
  while (avcodec_receive_packet(encoder, packet.get()) >= 0) Mux(packet.get(), track.stream, encoder->time_base, track.lead);
}

bool TakeWriter::Finish(double duration) {
  if (!format_) return true;
  if (!begun_) {
    format_.reset();
    if (file_) file_->Close();
    return true;
  }
  if (audio_) {
    std::lock_guard lock(audio_lock_);
    Sound& track = *audio_;
    // A take shorter than the placement's half second is placed by what it has.
    if (!track.placed && !track.anchors.empty()) PlaceHeldLocked();
    track.limit = std::min(track.limit, track.FrameAt(duration));
    PadLocked(track.FrameAt(duration));
    // The resampler keeps a few samples back; they go out before the encoder is drained.
    std::vector<float> tail(static_cast<size_t>(track.encoder->frame_size) * 2 * track.track_channels);
    uint8_t* planes[2] = {reinterpret_cast<uint8_t*>(tail.data()),
                          reinterpret_cast<uint8_t*>(tail.data() + track.encoder->frame_size * 2)};
    const int kept = swr_convert(track.resampler.get(), planes, track.encoder->frame_size * 2, nullptr, 0);
    if (kept > 0) {
      void* fifo_planes[2] = {planes[0], planes[1]};
      av_audio_fifo_write(track.fifo.get(), fifo_planes, kept);
    }
    // What was captured after the last picture stays out, though it came before the stop.
    DrainAudioLocked(track.SampleOf(track.limit), true);
  }
  avcodec_send_frame(video_encoder_.get(), nullptr);
  DrainVideo(true);
  MuxLastVideo(duration);
  checksums_.Close();

  int code;
  {
    std::lock_guard lock(writer_lock_);
    code = av_write_trailer(format_.get());
    if (code < 0) AppendHresult("writer: finalize failed", code);
    format_.reset();
    // Until its copy with the index first replaces it, the take in fragments declares how long it
    // plays: up to its last picture, shown after the encoder's reordering delay.
    if (code >= 0) file_->DeclareMovieLength(duration + static_cast<double>(video_lead_) / 10'000'000);
  }
  // The file is complete; a name deleted since the last look is given back before it is closed.
  finished_place_ = file_->KeepInPlace(writer_lock_);
  const bool closed = file_->Close();
  return code >= 0 && closed && !failed_;
}

}  // namespace orvane
