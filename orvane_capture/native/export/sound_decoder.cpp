/*
 * Turns the first audio stream of a media file into interleaved float blocks, passing packets
 * through a libavcodec decoder and its frames through a libswresample resampler.
 * SetFloatAudioOutput has to succeed before Seek or Next can work, as both return false without a
 * decoder. Next pulls frames, lets Configure fit the resampler to each one and lets Convert fill
 * the caller's block. nextTime_ links the steps by timing frames that carry no timestamp, and Seek
 * sets dropBefore_ so that Next discards the pre-roll.
 */
#include "sound_decoder.h"

#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace orvane {
namespace {

// Sound coded in overlapping blocks (AAC, MP3) needs the block before to decode the next one whole.
constexpr double kSeekPreroll = 0.1;

}  // namespace

std::unique_ptr<SoundDecoder> SoundDecoder::Open(const std::string& path, int* error) {
  FormatContextPtr format = OpenMediaFile(path, error);
  if (!format) return nullptr;
  return std::make_unique<SoundDecoder>(std::move(format));
}

SoundDecoder::SoundDecoder(FormatContextPtr format) : format_(std::move(format)) {
  // Without an audio stream stream_ stays -1, the loop below discards every stream, and
  // SetFloatAudioOutput refuses.
  for (unsigned index = 0; index < format_->nb_streams; ++index) {
    if (format_->streams[index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      stream_ = static_cast<int>(index);
      break;
    }
  }
  for (unsigned index = 0; index < format_->nb_streams; ++index) {
    format_->streams[index]->discard = static_cast<int>(index) == stream_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
  }
}

SoundDecoder::~SoundDecoder() { av_channel_layout_uninit(&inputLayout_); }

bool SoundDecoder::SetFloatAudioOutput(int channels, int sampleRate) {
  if (stream_ < 0 || channels < 1 || sampleRate < 1) return false;
  const AVCodecParameters& parameters = *format_->streams[stream_]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
  if (codec == nullptr) return false;
  CodecContextPtr decoder(avcodec_alloc_context3(codec));
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!decoder || !packet || !frame || avcodec_parameters_to_context(decoder.get(), &parameters) < 0) return false;
  // The decoder needs the unit of the packet timestamps to shift them correctly when it trims
  // samples, such as an encoder's priming.
  decoder->pkt_timebase = format_->streams[stream_]->time_base;
  if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return false;
  // The members change only once the decoder is open, so a failure above leaves an earlier setup
  // in place.
  decoder_ = std::move(decoder);
  packet_ = std::move(packet);
  frame_ = std::move(frame);
  channels_ = channels;
  sampleRate_ = sampleRate;
  // Refuse now, not at the first block, what cannot be converted.
  AVFrame described{};
  // The layout is borrowed by plain assignment and not released here; Configure makes its own
  // copy. A decoder that does not know its format yet passes, and Configure judges its first frame
  // in Next instead.
  described.format = decoder_->sample_fmt;
  described.sample_rate = decoder_->sample_rate;
  described.ch_layout = decoder_->ch_layout;
  if (described.format >= 0 && described.sample_rate > 0 && described.ch_layout.nb_channels > 0) {
    if (!Configure(described)) return false;
  }
  return true;
}

bool SoundDecoder::Configure(const AVFrame& frame) {
  // Keeping the resampler for frames of the same kind preserves the samples it holds between them;
  // rebuilding it each time would lose those at every frame boundary.
  if (resampler_ && frame.format == inputFormat_ && frame.sample_rate == inputRate_ &&
      av_channel_layout_compare(&frame.ch_layout, &inputLayout_) == 0) {
    return true;
  }
  AVChannelLayout input{};
  // An unspecified layout gives a channel count but no positions, so the usual layout for that
  // count stands in: 2 channels become stereo.
  if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || !av_channel_layout_check(&frame.ch_layout)) {
    av_channel_layout_default(&input, frame.ch_layout.nb_channels);
  } else if (av_channel_layout_copy(&input, &frame.ch_layout) < 0) {
    return false;
  }
  AVChannelLayout output{};
  av_channel_layout_default(&output, channels_);
  SwrContext* made = nullptr;
  int status = swr_alloc_set_opts2(&made, &output, AV_SAMPLE_FMT_FLT, sampleRate_, &input,
                                   static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr);
  // Ownership is taken before the status is looked at, so the context is freed on the failure path
  // too.
  resampler_.reset(made);
  av_channel_layout_uninit(&output);
  // A single channel plays at its own level on every channel, as a player spreads it.
  if (status >= 0 && input.nb_channels == 1 && channels_ > 1) {
    // One row per output channel and one input column, hence a stride of 1: for stereo the matrix
    // is {1, 1}. It has to be set before swr_init, which builds the mix from it.
    const std::vector<double> spread(static_cast<size_t>(channels_), 1.0);
    status = swr_set_matrix(made, spread.data(), 1);
  }
  if (status >= 0) status = swr_init(resampler_.get());
  av_channel_layout_uninit(&inputLayout_);
  // Takes over the copy made above, so `input` is not released here. After a failure the stored
  // format does no harm, because the check at the top also requires a resampler.
  inputLayout_ = input;
  inputFormat_ = frame.format;
  inputRate_ = frame.sample_rate;
  if (status < 0) {
    resampler_.reset();
    return false;
  }
  return true;
}

bool SoundDecoder::Seek(double seconds) {
  if (!decoder_) return false;
  const AVStream& stream = *format_->streams[stream_];
  // Before the stream's start too: a seek to its first packet brings back the encoder's priming,
  // which the decoder then drops as it does when reading from the start.
  const double from = seconds - kSeekPreroll;
  // Floor rounds towards earlier times below zero as well, where a cast alone would round up. A
  // seek to 0 s aims at -0.1 s.
  const int64_t target = static_cast<int64_t>(std::floor(from / av_q2d(stream.time_base)));
  const int64_t first = stream.start_time == AV_NOPTS_VALUE ? 0 : stream.start_time;
  // The first try may aim before the stream's start. If that is refused, the target is raised to
  // the start, and last a frame that is no key frame is accepted.
  if (av_seek_frame(format_.get(), stream_, target, AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(format_.get(), stream_, std::max(target, first), AVSEEK_FLAG_BACKWARD) < 0 &&
      av_seek_frame(format_.get(), stream_, std::max(target, first), AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0) {
    return false;
  }
  // Drops frames from the old position and also ends the drained state, without which a decoder
  // that reached its end would take no more packets.
  avcodec_flush_buffers(decoder_.get());
  // What the resampler still holds belongs before the seek.
  if (resampler_ && swr_init(resampler_.get()) < 0) resampler_.reset();
  // An estimate for a first frame without a timestamp; a frame that has one replaces it.
  nextTime_ = from;
  dropBefore_ = seconds;
  // Cleared so that reading can go on after the end was reached, as when MusicBed loops.
  draining_ = false;
  flushed_ = false;
  return true;
}

bool SoundDecoder::Convert(const uint8_t** input, int count, double inputTime, SoundBlock& block) {
  // The resampler's delay puts its output a little before its input.
  const double delay = static_cast<double>(swr_get_delay(resampler_.get(), sampleRate_)) / sampleRate_;
  // An upper bound on the output. The one extra frame keeps the buffer from being empty when the
  // bound is 0.
  const int room = swr_get_out_samples(resampler_.get(), count);
  if (room < 0) return false;
  block.samples.resize(static_cast<size_t>(room + 1) * static_cast<size_t>(channels_));
  auto* output = reinterpret_cast<uint8_t*>(block.samples.data());
  const int converted = swr_convert(resampler_.get(), &output, room + 1, input, count);
  if (converted < 0) return false;
  block.frames = converted;
  // Cut to what came out, so the vector's size is frames times channels; MusicBed::AddTo finds the
  // block's end by that size.
  block.samples.resize(static_cast<size_t>(converted) * static_cast<size_t>(channels_));
  block.time = inputTime - delay;
  // For input at 1.000 s with a delay of 0.001 s, 1024 frames at 48000 Hz run from 0.999 s to
  // about 1.0203 s, where the next untimed frame is placed.
  nextTime_ = block.time + static_cast<double>(converted) / sampleRate_;
  return true;
}

bool SoundDecoder::Next(SoundBlock& block) {
  if (!decoder_) return false;
  for (;;) {
    const int received = avcodec_receive_frame(decoder_.get(), frame_.get());
    if (received >= 0) {
      const AVRational base = format_->streams[stream_]->time_base;
      const double time = frame_->best_effort_timestamp == AV_NOPTS_VALUE
                              ? nextTime_
                              : static_cast<double>(frame_->best_effort_timestamp) * av_q2d(base);
      const bool ok = frame_->nb_samples > 0 && Configure(*frame_) &&
                      Convert(const_cast<const uint8_t**>(frame_->extended_data), frame_->nb_samples, time, block);
      av_frame_unref(frame_.get());
      if (!ok) return false;
      // After a seek to 2 s, a block from 1.95 to 1.97 s is dropped, while one from 1.99 to 2.01 s
      // is returned whole, so a block may start before the time asked for. Conversions that give
      // no frames yet are passed over too.
      if (block.frames > 0 && block.time + static_cast<double>(block.frames) / sampleRate_ > dropBefore_) return true;
      continue;
    }
    if (received != AVERROR(EAGAIN)) {
      // The end of the stream: what the resampler still holds comes last.
      if (received != AVERROR_EOF || flushed_ || !resampler_) return false;
      // Set first, so the tail is given out once and the next call reports the end. The delay
      // added to the time below is taken off again in Convert, which puts the tail exactly at
      // nextTime_.
      flushed_ = true;
      return Convert(nullptr, 0,
                     nextTime_ + static_cast<double>(swr_get_delay(resampler_.get(), sampleRate_)) / sampleRate_,
                     block) &&
             block.frames > 0;
    }
    if (draining_) return false;
    const int read = av_read_frame(format_.get(), packet_.get());
    if (read < 0) {
      // A null packet makes the decoder give out the frames it still holds and then report its
      // end. A read error takes this path as well, so the sound decoded so far is still delivered.
      draining_ = true;
      avcodec_send_packet(decoder_.get(), nullptr);
      continue;
    }
    // A damaged packet is skipped, as a player would.
    if (packet_->stream_index == stream_) avcodec_send_packet(decoder_.get(), packet_.get());
    av_packet_unref(packet_.get());
  }
}

}  // namespace orvane
