/*
 * Opens a local media file and turns its packets into decoded pictures and 48 kHz stereo sound on
 * demand. NextVideoFrame and NextAudio call Receive, which feeds the decoder from its track's
 * queue; Fill refills that queue from the file and files the other track's packets on the way.
 * Both tracks share one read position, so a Seek empties both queues and resets both decoders.
 * Times given out count from the presentation's start, not from the file's own zero.
 */
#include "media_decoder.h"

#include "readable_length.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace orvane {
namespace {

// How far one stream's packets may be queued while the other's are looked for: a take keeps each
// stream of a fragment together, so the other stream's packets come after a whole fragment.
constexpr size_t kMaxQueuedPackets = 2000;
// 64 MiB. Reaching either limit is enough for Fill to answer `again`.
constexpr size_t kMaxQueuedBytes = 64u << 20;

// Opens a local file and reads its streams' details; the libav error in `*error` on failure.
FormatContextPtr OpenLocal(const std::string& path, AVIOInterruptCB interrupt, int* error) {
  auto fail = [&](int code) {
    if (error) *error = code;
    return FormatContextPtr();
  };
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return fail(AVERROR(ENOMEM));
  // Set before the file is opened, so that the opening itself can be interrupted; this is why the
  // context is allocated by hand.
  raw->interrupt_callback = interrupt;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  int result = avformat_open_input(&raw, path.c_str(), nullptr, &options);
  // Opening leaves the options it did not use in the dictionary, which stays ours to free on
  // success and failure alike.
  av_dict_free(&options);
  if (result < 0) return fail(result);  // the context is freed on failure
  FormatContextPtr format(raw);
  if ((result = avformat_find_stream_info(format.get(), nullptr)) < 0) return fail(result);
  return format;
}

// The video stream, a cover picture being none; -1 without one.
int VideoStream(AVFormatContext& format) {
  const int index = av_find_best_stream(&format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  return index >= 0 && (format.streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 ? index : -1;
}

// The container's start time is in microseconds: 1,400,000 gives 1.4 s. A file without one counts
// from 0.
double PresentationStart(const AVFormatContext& format) {
  return format.start_time != AV_NOPTS_VALUE ? format.start_time / double(AV_TIME_BASE) : 0;
}

// Where a stream's pictures lie from the presentation's start: where the first is (a few frames in
// when the encoder reorders) and how long they last from there; 0 where the file does not tell.
struct Extent {
  double start = 0;
  double length = 0;
};

// A stream starting at 126000 in units of 1/90000 s lies at 1.4 s; with a presentation start of
// 1.3 s its extent starts at 0.1 s.
Extent ExtentOf(const AVFormatContext& format, int index) {
  Extent extent;
  const AVStream* stream = format.streams[index];
  if (stream->start_time != AV_NOPTS_VALUE) {
    const double start = stream->start_time * av_q2d(stream->time_base) - PresentationStart(format);
    if (std::isfinite(start)) extent.start = start;
  }
  if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
    const double length = stream->duration * av_q2d(stream->time_base);
    if (std::isfinite(length)) extent.length = length;
  }
  // A file cut short after its index was written plays as long as its pictures are there.
  if (const std::optional<double> readable = ReadableLengthSeconds(format, index)) {
    // The readable length can only shorten a stated one: 10 s stated and 6 s readable give 6 s.
    // Without a stated length it is taken as it is.
    extent.length = extent.length > 0 ? std::min(extent.length, *readable) : *readable;
  }
  return extent;
}

}  // namespace

std::optional<double> VideoEndSeconds(const std::string& path) {
  const FormatContextPtr format = OpenLocal(path, {}, nullptr);
  if (!format) return std::nullopt;
  const int index = VideoStream(*format);
  if (index < 0) return std::nullopt;
  const Extent extent = ExtentOf(*format, index);
  // Without a length the start alone would pass for the end, so nothing is answered.
  if (extent.length <= 0) return std::nullopt;
  return extent.start + extent.length;
}

MediaDecoder::~MediaDecoder() {
  // The tracks' decoders go before the file they read.
  video_ = Track{};
  audio_ = Track{};
  resampler_.reset();
  // The layout is a plain struct without an owner and may hold allocated memory, so it is released
  // by hand.
  av_channel_layout_uninit(&resampler_layout_);
  format_.reset();
}

// libav calls this during blocking reads and gives up when it answers 1. Without a cancel flag it
// never interrupts.
int MediaDecoder::Interrupted(void* self) {
  const auto& cancel = static_cast<MediaDecoder*>(self)->cancel_;
  return cancel && cancel->load() ? 1 : 0;
}

std::unique_ptr<MediaDecoder> MediaDecoder::Open(const std::string& path, bool withVideo,
                                                 std::shared_ptr<const std::atomic<bool>> cancel, int* error) {
  auto fail = [&](int code) {
    if (error) *error = code;
    return nullptr;
  };
  std::unique_ptr<MediaDecoder> decoder(new MediaDecoder());
  // Must be in place before OpenLocal, whose reads already call Interrupted.
  decoder->cancel_ = std::move(cancel);
  // libav keeps the decoder's address for later reads; it stays valid because the object lives on
  // the heap and only its owner moves.
  decoder->format_ = OpenLocal(path, {&MediaDecoder::Interrupted, decoder.get()}, error);
  if (!decoder->format_) return nullptr;
  AVFormatContext* format = decoder->format_.get();

  if (withVideo) {
    // A failure is not fatal: the track keeps index -1 and no codec, and the file can still play
    // as sound.
    if (const int index = VideoStream(*format); index >= 0) decoder->OpenTrack(decoder->video_, index, 2);
  }
  // Prefers sound that belongs with the chosen video stream; an index of -1 asks for no such
  // relation.
  const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, decoder->video_.index, nullptr, 0);
  if (audio >= 0) decoder->OpenTrack(decoder->audio_, audio, 1);
  if (!decoder->hasVideo() && !decoder->hasAudio()) return fail(AVERROR_STREAM_NOT_FOUND);

  decoder->start_ = PresentationStart(*format);
  double duration = format->duration != AV_NOPTS_VALUE && format->duration > 0 ? format->duration / double(AV_TIME_BASE) : 0;
  // When the container states no length, the longer of the opened tracks counts.
  if (duration <= 0) {
    for (const Track* track : {&decoder->video_, &decoder->audio_}) {
      if (track->index < 0) continue;
      const AVStream* stream = format->streams[track->index];
      if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0) {
        duration = std::max(duration, stream->duration * av_q2d(stream->time_base));
      }
    }
  }
  decoder->duration_ = std::isfinite(duration) ? duration : 0;
  if (decoder->hasVideo()) {
    const Extent extent = ExtentOf(*format, decoder->video_.index);
    decoder->video_start_ = extent.start;
    decoder->video_length_ = extent.length;
    if (const std::optional<double> readable = ReadableLengthSeconds(*format, decoder->video_.index)) {
      // A duration of 10 s with pictures starting at 0.1 s and 6 s readable becomes 6.1 s; an
      // unknown duration stays 0.
      decoder->duration_ = std::min(decoder->duration_, extent.start + *readable);
    }
  }
  decoder->audio_frame_.reset(av_frame_alloc());
  if (!decoder->audio_frame_) return fail(AVERROR(ENOMEM));
  return decoder;
}

// The track is filled in only after every step has succeeded, so a failure leaves it as it was.
// `hasVideo` and `hasAudio` rely on this, as they look at the codec alone.
bool MediaDecoder::OpenTrack(Track& track, int index, int threads) {
  const AVStream* stream = format_->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return false;
  CodecContextPtr context(avcodec_alloc_context3(codec));
  if (!context || avcodec_parameters_to_context(context.get(), stream->codecpar) < 0) return false;
  // Tells the decoder the unit of the packets' time stamps.
  context->pkt_timebase = stream->time_base;
  context->thread_count = threads;
  if (avcodec_open2(context.get(), codec, nullptr) < 0) return false;
  track.index = index;
  track.codec = std::move(context);
  track.timeBase = stream->time_base;
  return true;
}

void MediaDecoder::CloseAudio() {
  // Frees the queued packets too. With the index back at -1 Fill drops further sound packets, and
  // without a codec this track can no longer make it answer `again`.
  audio_ = Track{};
  resampler_.reset();
}

bool MediaDecoder::Seek(double seconds) {
  const auto start = static_cast<int64_t>(std::llround(start_ * AV_TIME_BASE));
  // Seeking without a stream index takes microseconds on the file's own clock: with a start of 1.4
  // s, a request for 10 s becomes 11,400,000. Negative requests count as 0.
  const int64_t target = start + static_cast<int64_t>(std::llround(std::max(seconds, 0.0) * AV_TIME_BASE));
  int result = av_seek_frame(format_.get(), -1, target, AVSEEK_FLAG_BACKWARD);
  // Falls back to the presentation's start, then to the first byte for files that cannot seek by
  // time.
  if (result < 0) result = av_seek_frame(format_.get(), -1, start, AVSEEK_FLAG_BACKWARD);
  if (result < 0) result = avformat_seek_file(format_.get(), -1, 0, 0, 0, AVSEEK_FLAG_BYTE);
  for (Track* track : {&video_, &audio_}) {
    if (!track->codec) continue;
    // Drops frames kept from the old position and ends draining, so a decoder that had reached the
    // end accepts packets again.
    avcodec_flush_buffers(track->codec.get());
    track->packets.clear();
    track->bytes = 0;
    track->flushSent = false;
    track->nextSeconds = seconds;
  }
  // It still holds samples from before the jump, which would otherwise sound at the new place. The
  // next sound frame builds a new one.
  resampler_.reset();
  end_of_file_ = false;
  read_error_ = 0;
  return result >= 0;
}

MediaDecoder::Step MediaDecoder::Fill(Track& wanted) {
  Track& other = &wanted == &video_ ? audio_ : video_;
  while (wanted.packets.empty()) {
    if (end_of_file_) return Step::end;
    // Checked before each read, so the other queue goes past a limit by at most one packet.
    // Nothing is lost on `again`: once the other track has been read, the same call goes on.
    if (other.codec && (other.packets.size() >= kMaxQueuedPackets || other.bytes >= kMaxQueuedBytes)) return Step::again;
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
      read_error_ = AVERROR(ENOMEM);
      end_of_file_ = true;
      return Step::end;
    }
    const int result = av_read_frame(format_.get(), packet.get());
    if (result == AVERROR(EAGAIN)) continue;
    if (result < 0) {
      // A damaged or cut-off file plays as far as it can be read.
      if (result != AVERROR_EOF) read_error_ = result;
      end_of_file_ = true;
      return Step::end;
    }
    // Packets of other streams match neither index and are freed at the end of the round.
    Track* track = packet->stream_index == video_.index ? &video_ : packet->stream_index == audio_.index ? &audio_ : nullptr;
    if (!track || !track->codec) continue;
    // Receive subtracts the same size when it takes the packet out; the byte limit depends on the
    // two staying in step.
    track->bytes += static_cast<size_t>(packet->size);
    track->packets.push_back(std::move(packet));
  }
  return Step::ok;
}

// Asks the decoder for a frame first and feeds it one packet only when it wants more. A decoder
// that needs three packets before its first frame takes three rounds, and one packet that yields
// several frames is used up before the next is sent.
MediaDecoder::Step MediaDecoder::Receive(Track& track, AVFrame* frame) {
  for (;;) {
    int result = avcodec_receive_frame(track.codec.get(), frame);
    if (result == 0) return Step::ok;
    if (result != AVERROR(EAGAIN)) {  // drained, or a decoder that cannot go on
      if (result != AVERROR_EOF) read_error_ = result;
      return Step::end;
    }
    if (const Step filled = Fill(track); filled == Step::again) {
      return filled;
    } else if (filled == Step::end) {
      // The first time the file runs out, an empty packet makes the decoder give up the frames it
      // still holds, and the loop goes on collecting them. If it asks for input even after that,
      // the track is over.
      if (track.flushSent) return Step::end;
      track.flushSent = true;
      avcodec_send_packet(track.codec.get(), nullptr);
      continue;
    }
    PacketPtr packet = std::move(track.packets.front());
    track.packets.pop_front();
    track.bytes -= static_cast<size_t>(packet->size);
    result = avcodec_send_packet(track.codec.get(), packet.get());
    // A damaged packet is left out; the decoder takes up again at the next one.
    if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_INVALIDDATA) {
      read_error_ = result;
      return Step::end;
    }
  }
}

// A stamp of 135000 in units of 1/90000 s is 1.5 s; with a start of 1.4 s the frame lies at 0.1 s.
// With a length of 0.04 s, a following frame without a stamp is put at 0.14 s.
double MediaDecoder::FrameSeconds(Track& track, const AVFrame& frame, double length) {
  const int64_t stamp = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
  const double seconds = stamp != AV_NOPTS_VALUE ? stamp * av_q2d(track.timeBase) - start_ : track.nextSeconds;
  track.nextSeconds = seconds + length;
  return seconds;
}

MediaDecoder::Step MediaDecoder::NextVideoFrame(FramePtr& frame, double& seconds) {
  if (!video_.codec) return Step::end;
  // A new frame for each call, since it passes to the caller. `frame` and `seconds` are left alone
  // unless the step is `ok`.
  FramePtr decoded(av_frame_alloc());
  if (!decoded) return Step::end;
  const Step step = Receive(video_, decoded.get());
  if (step != Step::ok) return step;
  const AVRational rate = video_.codec->framerate;
  // The length is the inverse of the rate, so 25 frames a second give 0.04 s; an unknown rate
  // counts as 30.
  const double length = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 30;
  seconds = FrameSeconds(video_, *decoded, length);
  frame = std::move(decoded);
  return Step::ok;
}

bool MediaDecoder::PrepareResampler(const AVFrame& frame) {
  // The resampler is kept while rate, sample format and channel layout stay the same, because a
  // new one would lose the samples held inside. A stream may change any of them midway.
  if (resampler_ && resampler_rate_ == frame.sample_rate && resampler_format_ == frame.format &&
      av_channel_layout_compare(&resampler_layout_, &frame.ch_layout) == 0) {
    return true;
  }
  resampler_.reset();
  av_channel_layout_uninit(&resampler_layout_);
  // A copy of our own, as the frame is released before the next comparison.
  if (av_channel_layout_copy(&resampler_layout_, &frame.ch_layout) < 0) return false;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  SwrContext* raw = nullptr;
  if (swr_alloc_set_opts2(&raw, &stereo, AV_SAMPLE_FMT_S16, kSampleRate, &resampler_layout_,
                          static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr) < 0) {
    return false;
  }
  ResamplerPtr resampler(raw);
  if (swr_init(resampler.get()) < 0) return false;
  // Stored only once initialised, so after a failure there is none and the next frame tries again.
  resampler_ = std::move(resampler);
  resampler_rate_ = frame.sample_rate;
  resampler_format_ = frame.format;
  return true;
}

MediaDecoder::Step MediaDecoder::NextAudio(std::vector<int16_t>& samples, double& seconds) {
  if (!audio_.codec) return Step::end;
  AVFrame* frame = audio_frame_.get();
  for (;;) {
    const Step step = Receive(audio_, frame);
    if (step != Step::ok) return step;
    if (frame->nb_samples > 0 && frame->sample_rate > 0 && PrepareResampler(*frame)) break;
    av_frame_unref(frame);  // a frame the resampler cannot take is left out
  }
  // Samples still inside the resampler come out first: the output starts that much earlier.
  const double delay = swr_get_delay(resampler_.get(), kSampleRate) / double(kSampleRate);
  // With 480 samples waiting inside, the output starts 480 / 48000 = 0.01 s before the frame's own
  // time. This must be measured before the conversion changes the delay.
  seconds = FrameSeconds(audio_, *frame, frame->nb_samples / double(frame->sample_rate)) - delay;
  const int room = swr_get_out_samples(resampler_.get(), frame->nb_samples);
  const size_t used = samples.size();
  // `room` is an upper bound, so the vector is cut back after converting: room for 1200 samples
  // adds 2400 values, and 1114 converted ones leave 2228.
  samples.resize(used + static_cast<size_t>(std::max(room, 0)) * kChannels);
  // Taken after the resize, which may have moved the storage.
  auto* out = reinterpret_cast<uint8_t*>(samples.data() + used);
  const int converted = swr_convert(resampler_.get(), &out, room, const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples);
  // A failed conversion adds nothing and keeps what the caller already had in `samples`.
  samples.resize(used + static_cast<size_t>(std::max(converted, 0)) * kChannels);
  av_frame_unref(frame);
  return Step::ok;
}

}  // namespace orvane
