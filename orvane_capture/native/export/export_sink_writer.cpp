/*
 * Encodes pictures to H.264 and PCM sound to AAC and writes both into one MP4 file through libav.
 * Allocate comes first, and Open and the stream additions must precede Begin. Each picture or
 * piece of sound is then sent to its encoder, and the packets that are ready are taken out at
 * once. Sound first passes a resampler and a FIFO that cuts it into encoder frames, and its
 * packets either go to the file or wait in memory, which lets a second thread encode sound while
 * pictures are being written. Finalize empties both encoders, writes the trailer and closes the
 * file.
 */
#include "export_sink_writer.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace orvane {
namespace {


// libx264's preset for exports: keeps profile High (the fastest one falls back to Constrained
// Baseline) and leaves most of two cores to decoding and scaling.
constexpr const char* kExportPreset = "superfast";

// A libx264 context ready to open, or none. avcodec_open2 consumes what it uses of `attributes`.
CodecContextPtr OpenH264(int width, int height, int fps, int64_t bitRate, int quality, bool globalHeader,
                         bool withAttributes) {
  CodecContextPtr encoder = MakeH264OutputType(width, height, fps, bitRate);
  const auto input = MakeNv12InputType(width, height, fps);
  if (!encoder || !input || !SetVideoInputType(encoder.get(), *input)) return nullptr;
  ApplyEncoderTuning(encoder.get(), bitRate, quality, fps);
  av_opt_set(encoder->priv_data, "preset", kExportPreset, 0);
  // Has to be set before the open: the encoder then puts its parameter sets in extradata, which
  // AddVideoStream copies into the stream for the MP4 header.
  if (globalHeader) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  DictionaryPtr attributes = withAttributes ? MakeEncoderAttributes(quality, bitRate, fps) : nullptr;
  // Ownership leaves the smart pointer because avcodec_open2 swaps in a dictionary of the entries
  // it did not use. Whatever `options` points to afterwards is freed below, whether the open
  // worked or not.
  AVDictionary* options = attributes.release();
  const int code = avcodec_open2(encoder.get(), encoder->codec, &options);
  av_dict_free(&options);
  if (code < 0) return nullptr;
  return encoder;
}

}  // namespace

// The sound track: 16-bit PCM at the export's rate, resampled to the encoder's planar floats at
// 48,000 Hz, and cut into the encoder's frames.
struct ExportSinkWriter::Sound {
  CodecContextPtr encoder;
  // Owned by the format context, so it outlives a Sound that RestartAudio replaces.
  AVStream* stream = nullptr;
  ResamplerPtr resampler;
  AudioFifoPtr fifo;
  FramePtr frame;
  int channels = 2;
  int sampleRate = 48000;
  // Counted at the input's rate, silence included, whereas nextPts counts at the encoder's rate;
  // the two must not be compared directly.
  int64_t framesIn = 0;  // PCM frames taken so far
  int64_t nextPts = 0;   // in the encoder's samples
  bool holding = false;  // packets go to `held` rather than to the file
  bool finished = false;
  std::vector<PacketPtr> held;
  std::vector<float> planar;
  std::vector<int16_t> silence;
};

void ExportSinkWriter::FormatDeleter::operator()(AVFormatContext* format) const {
  // The I/O context is not freed with the format context, so it is closed first. After Finalize
  // has closed the file, `pb` is null and nothing is closed twice.
  if (format->pb != nullptr && !(format->oformat->flags & AVFMT_NOFILE)) avio_closep(&format->pb);
  avformat_free_context(format);
}

ExportSinkWriter::ExportSinkWriter() = default;
ExportSinkWriter::~ExportSinkWriter() = default;

bool ExportSinkWriter::Allocate(const std::string& path) {
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, "mp4", path.c_str()) < 0 || format == nullptr) return false;
  format_.reset(format);
  return true;
}

int ExportSinkWriter::Open() {
  if (!format_) return AVERROR(EINVAL);
  return avio_open(&format_->pb, format_->url, AVIO_FLAG_WRITE);
}

bool ExportSinkWriter::AddVideoStream(int width, int height, int fps, int64_t bitRate, int quality) {
  if (!format_ || videoEncoder_) return false;
  const bool globalHeader = (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0;
  CodecContextPtr encoder = OpenH264(width, height, fps, bitRate, quality, globalHeader, true);
  if (!encoder) encoder = OpenH264(width, height, fps, bitRate, quality, globalHeader, false);
  if (!encoder) return false;
  AVStream* stream = avformat_new_stream(format_.get(), nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, encoder.get()) < 0) return false;
  stream->time_base = encoder->time_base;
  stream->avg_frame_rate = AVRational{fps, 1};
  videoEncoder_ = std::move(encoder);
  videoStream_ = stream;
  return true;
}

// Builds the whole sound chain without touching the container, so that AddAudioStream can attach
// it to a new stream and RestartAudio to the existing one.
std::unique_ptr<ExportSinkWriter::Sound> ExportSinkWriter::MakeSound(int channels, int sampleRate, bool globalHeader) {
  const auto input = MakePcmInputType(channels, sampleRate);
  auto track = std::make_unique<Sound>();
  track->encoder = MakeAacOutputType(channels);
  if (!input || !track->encoder) return nullptr;
  track->channels = input->channels;
  track->sampleRate = input->sampleRate;
  AVCodecContext* encoder = track->encoder.get();
  if (globalHeader) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(encoder, encoder->codec, nullptr) < 0) return nullptr;

  AVChannelLayout layout;
  av_channel_layout_default(&layout, track->channels);
  SwrContext* resampler = nullptr;
  if (swr_alloc_set_opts2(&resampler, &encoder->ch_layout, encoder->sample_fmt, encoder->sample_rate, &layout,
                          input->format, input->sampleRate, 0, nullptr) < 0) {
    return nullptr;
  }
  track->resampler.reset(resampler);
  if (swr_init(resampler) < 0) return nullptr;
  // The encoder's frame_size is known only once it is open. Four frames is a starting size:
  // av_audio_fifo_write grows the FIFO when more comes in.
  track->fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, track->channels, encoder->frame_size * 4));
  track->frame.reset(av_frame_alloc());
  if (!track->fifo || !track->frame) return nullptr;
  return track;
}

bool ExportSinkWriter::AddAudioStream(int channels, int sampleRate) {
  // Refused after Begin, because the header already lists the file's streams.
  if (!format_ || audio_ || begun_) return false;
  std::unique_ptr<Sound> track = MakeSound(channels, sampleRate, (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0);
  if (!track) return false;
  AVStream* stream = avformat_new_stream(format_.get(), nullptr);
  if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, track->encoder.get()) < 0) return false;
  stream->time_base = track->encoder->time_base;
  track->stream = stream;
  audio_ = std::move(track);
  return true;
}

void ExportSinkWriter::HoldAudio() {
  if (audio_) audio_->holding = true;
}

bool ExportSinkWriter::WriteHeldAudio() {
  if (!audio_ || failed_) return false;
  // `holding` is a plain bool and `held` has no lock, so the thread encoding the sound must be
  // done before this runs.
  audio_->holding = false;
  for (PacketPtr& packet : audio_->held) {
    // Already in the stream's time base.
    if (av_write_frame(format_.get(), packet.get()) < 0) failed_ = true;
    if (failed_) return false;
  }
  audio_->held.clear();
  return true;
}

bool ExportSinkWriter::RestartAudio() {
  if (!audio_ || !begun_) return false;
  std::unique_ptr<Sound> fresh =
      MakeSound(audio_->channels, audio_->sampleRate, (format_->oformat->flags & AVFMT_GLOBALHEADER) != 0);
  if (!fresh) return false;
  // The header is already written, so the new track takes over the old stream. Its counters start
  // at 0 and it does not hold packets until HoldAudio is called again. Packets already written to
  // the file stay there; only held ones are dropped with the old Sound.
  fresh->stream = audio_->stream;
  audio_ = std::move(fresh);
  return true;
}

int ExportSinkWriter::audioChannels() const { return audio_ ? audio_->channels : 0; }
int ExportSinkWriter::audioSampleRate() const { return audio_ ? audio_->sampleRate : 0; }

double ExportSinkWriter::audioSecondsWritten() const {
  return audio_ ? static_cast<double>(audio_->framesIn) / audio_->sampleRate : 0;
}

int ExportSinkWriter::Begin() {
  // A null `pb` means Open has not succeeded, and the header would have nowhere to go.
  if (!format_ || !videoEncoder_ || format_->pb == nullptr) return AVERROR(EINVAL);
  // The index goes in front of the pictures once the file is finished, so that a player or a web
  // page can start it before it has all of it.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+faststart", 0);
  const int code = avformat_write_header(format_.get(), &options);
  av_dict_free(&options);
  begun_ = code >= 0;
  return code < 0 ? code : 0;
}

bool ExportSinkWriter::Mux(AVPacket* packet, AVStream* stream, AVRational from) {
  // Writing the header may change a stream's time base, so timestamps are converted from the
  // encoder's base for each packet.
  av_packet_rescale_ts(packet, from, stream->time_base);
  packet->stream_index = stream->index;
  // The passes write one stream after the other: straight to the file, not held to interleave.
  if (av_write_frame(format_.get(), packet) < 0) failed_ = true;
  return !failed_;
}

bool ExportSinkWriter::MuxAudio(AVPacket* packet) {
  Sound& track = *audio_;
  if (!track.holding) return Mux(packet, track.stream, track.encoder->time_base);
  // The stream's time base is settled by Begin, so the conversion can be done now. Holding a
  // packet touches neither the file nor `failed_`, which is what lets it run beside the pictures.
  av_packet_rescale_ts(packet, track.encoder->time_base, track.stream->time_base);
  packet->stream_index = track.stream->index;
  PacketPtr kept(av_packet_alloc());
  if (!kept) return false;
  // Moves the data without copying it and leaves `packet` blank, ready for DrainAudio's next
  // receive.
  av_packet_move_ref(kept.get(), packet);
  track.held.push_back(std::move(kept));
  return true;
}

bool ExportSinkWriter::DrainVideo(bool flushing) {
  PacketPtr packet(av_packet_alloc());
  if (!packet) return false;
  for (;;) {
    const int code = avcodec_receive_packet(videoEncoder_.get(), packet.get());
    if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
    if (code < 0) return flushing;
    // libx264 leaves durations out; without them the file's last picture would last no time.
    if (packet->duration <= 0) packet->duration = frameDuration_;
    if (!Mux(packet.get(), videoStream_, videoEncoder_->time_base)) return false;
  }
}

bool ExportSinkWriter::WriteVideoSample(const AVFrame& sample) {
  if (!begun_ || failed_) return false;
  // Kept for DrainVideo, which gives it to packets that come out without a duration.
  frameDuration_ = sample.pkt_duration;
  if (avcodec_send_frame(videoEncoder_.get(), &sample) < 0) return false;
  return DrainVideo(false);
}

bool ExportSinkWriter::WriteAudioSample(const int16_t* samples, int frames, int64_t sampleTime) {
  if (!begun_ || failed_ || !audio_ || frames < 0 || sampleTime < 0) return false;
  Sound& track = *audio_;
  // There are 1e7 units of 100 ns in a second: a sampleTime of 5,000,000 at 48,000 Hz is frame
  // 24,000. With 23,000 frames taken the gap is 1,000 frames of silence; with 24,480 it is -480,
  // and the first 480 frames given are skipped.
  const int64_t at = std::llround(static_cast<double>(sampleTime) * track.sampleRate / 1e7);
  int64_t gap = at - track.framesIn;
  while (gap > 0) {
    // At most one second at a time, which bounds the silence buffer: a gap of 120,000 frames at
    // 48,000 Hz goes out as 48,000, 48,000 and 24,000.
    const int piece = static_cast<int>(std::min<int64_t>(gap, track.sampleRate));
    track.silence.assign(static_cast<size_t>(piece) * track.channels, 0);
    if (!EncodeAudio(track.silence.data(), piece)) return false;
    gap -= piece;
  }
  // The gap is now zero or negative. A piece that lies wholly in sound already taken is dropped
  // and counts as success, as does an empty one.
  const int64_t skip = std::min<int64_t>(-gap, frames);
  if (skip == frames) return true;
  return EncodeAudio(samples + skip * track.channels, frames - static_cast<int>(skip));
}

bool ExportSinkWriter::EncodeAudio(const int16_t* samples, int frames) {
  Sound& track = *audio_;
  track.framesIn += frames;
  // An upper bound that includes samples the resampler still holds from earlier calls.
  const int capacity = swr_get_out_samples(track.resampler.get(), frames);
  if (capacity <= 0) return true;
  track.planar.resize(static_cast<size_t>(capacity) * track.channels);
  std::vector<uint8_t*> planes(static_cast<size_t>(track.channels));
  for (int c = 0; c < track.channels; ++c) {
    // The planes lie one after the other, `capacity` floats apart: with a capacity of 1,000, the
    // second channel starts at float 1,000 however many samples are converted.
    planes[c] = reinterpret_cast<uint8_t*>(track.planar.data() + static_cast<ptrdiff_t>(c) * capacity);
  }
  const auto* input = reinterpret_cast<const uint8_t*>(samples);
  const int converted = swr_convert(track.resampler.get(), planes.data(), capacity, &input, frames);
  if (converted < 0) return false;
  if (converted > 0 &&
      av_audio_fifo_write(track.fifo.get(), reinterpret_cast<void**>(planes.data()), converted) < converted) {
    return false;
  }
  return DrainAudio(false);
}

bool ExportSinkWriter::DrainAudio(bool flushing) {
  Sound& track = *audio_;
  AVCodecContext* encoder = track.encoder.get();
  PacketPtr packet(av_packet_alloc());
  if (!packet) return false;
  const auto receive = [&] {
    for (;;) {
      const int code = avcodec_receive_packet(encoder, packet.get());
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return true;
      if (code < 0 || !MuxAudio(packet.get())) return false;
    }
  };
  for (;;) {
    const int available = av_audio_fifo_size(track.fifo.get());
    // Only the flush may send a short frame. With a frame_size of 1,024 and 2,500 samples waiting,
    // two frames go out and 452 samples stay for the next call, or form the last frame when
    // flushing.
    if (available <= 0 || (!flushing && available < encoder->frame_size)) break;
    AVFrame* frame = track.frame.get();
    // The encoder may still hold a reference to the previous buffer, so each round lets go of it
    // and allocates a new one.
    av_frame_unref(frame);
    frame->nb_samples = std::min(available, encoder->frame_size);
    frame->format = encoder->sample_fmt;
    frame->sample_rate = encoder->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0) {
      return false;
    }
    av_audio_fifo_read(track.fifo.get(), reinterpret_cast<void**>(frame->data), frame->nb_samples);
    frame->pts = track.nextPts;
    track.nextPts += frame->nb_samples;
    if (avcodec_send_frame(encoder, frame) < 0 || !receive()) return false;
  }
  if (!flushing) return true;
  // A null frame tells the encoder that no more sound comes. It takes no further frames after
  // that; only RestartAudio makes the track writable again.
  avcodec_send_frame(encoder, nullptr);
  return receive();
}

bool ExportSinkWriter::FinishAudio() {
  if (!audio_ || !begun_) return false;
  Sound& track = *audio_;
  // Tells Finalize not to flush the track a second time.
  track.finished = true;
  // The resampler keeps a few samples back; they go out before the encoder is drained.
  const int capacity = swr_get_out_samples(track.resampler.get(), 0);
  if (capacity > 0) {
    track.planar.resize(static_cast<size_t>(capacity) * track.channels);
    std::vector<uint8_t*> planes(static_cast<size_t>(track.channels));
    for (int c = 0; c < track.channels; ++c) {
      planes[c] = reinterpret_cast<uint8_t*>(track.planar.data() + static_cast<ptrdiff_t>(c) * capacity);
    }
    const int kept = swr_convert(track.resampler.get(), planes.data(), capacity, nullptr, 0);
    if (kept > 0) av_audio_fifo_write(track.fifo.get(), reinterpret_cast<void**>(planes.data()), kept);
  }
  return DrainAudio(true);
}

int ExportSinkWriter::Finalize() {
  if (!format_ || !begun_) {
    format_.reset();
    return AVERROR(EINVAL);
  }
  bool drained = true;
  if (audio_ && !audio_->finished) drained = FinishAudio();
  // The call stands before `&& drained` so that held packets are still written when an earlier
  // step failed; the video drain below does the same.
  if (audio_ && audio_->holding) drained = WriteHeldAudio() && drained;
  avcodec_send_frame(videoEncoder_.get(), nullptr);
  drained = DrainVideo(true) && drained;
  int code = av_write_trailer(format_.get());
  if (format_->pb != nullptr) {
    // A short write (a full disk) is only remembered by the I/O context.
    avio_flush(format_->pb);
    // `code` is replaced only while it holds no error, so the first failure is the one returned.
    if (code >= 0 && format_->pb->error < 0) code = format_->pb->error;
    const int closed = avio_closep(&format_->pb);
    if (code >= 0) code = closed;
  }
  format_.reset();
  begun_ = false;
  if (code < 0) return code;
  // The file may close without error although a packet was refused or an encoder failed; that is
  // reported as an I/O error.
  return failed_ || !drained ? AVERROR(EIO) : 0;
}

}  // namespace orvane
