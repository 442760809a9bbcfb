/*
 * Answers questions about media files: a video's size, rate and length, how many of its samples
 * are whole, how long a sound lasts, where its sound starts, and fingerprints of its pictures.
 * Each probe opens the file for itself and shares no state with the others. Some read only the
 * headers and index, one walks the packets without decoding, and two decode frames through
 * MediaFileReader. Failures come back as zero or empty results rather than as errors.
 */
#include "media_probes.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <orvane_capture/native/foundation/diagnostics_log.h>
#include "frame_fingerprint.h"
#include "leading_silence.h"
#include "media_file_reader.h"
#include <orvane_capture/native/foundation/paths.h>

namespace orvane {
namespace {


struct ScalerDeleter {
  void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using ScalerPtr = std::unique_ptr<SwsContext, ScalerDeleter>;

// Bounds the frames decoded, not the fingerprints made, so a long video cannot keep the loop going
// to its end.
constexpr size_t kMaxFingerprintReads = 20000;

// A rate with a zero or negative part counts as unknown, which also avoids dividing by zero.
double PositiveRate(AVRational rate) { return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0; }

// The stream's nominal rate, which frames a take lost do not lower; the average only when there is
// none.
double NominalFrameRate(const AVStream& stream) {
  const double nominal = PositiveRate(stream.r_frame_rate);
  // A nominal rate above 120 is not taken as a frame rate: a stream that gives 1000 there and 30
  // as its average yields 30.
  return nominal > 0 && nominal <= 120 ? nominal : PositiveRate(stream.avg_frame_rate);
}

// The frame's time in seconds, or `fallback` when it carries none.
double FrameSeconds(const AVFrame& frame, AVRational timeBase, double fallback) {
  if (frame.best_effort_timestamp == AV_NOPTS_VALUE) return fallback;
  return static_cast<double>(frame.best_effort_timestamp) * av_q2d(timeBase);
}

// Converts decoded sound to what the level meter measures: mono float at 16 kHz.
ResamplerPtr MakeMonoResampler(const AVCodecContext& decoder) {
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  AVChannelLayout input{};
  // A layout may own memory, so it is copied here and released below, once the resampler has been
  // given its own.
  if (av_channel_layout_copy(&input, &decoder.ch_layout) < 0) return nullptr;
  SwrContext* made = nullptr;
  const int status = swr_alloc_set_opts2(&made, &mono, AV_SAMPLE_FMT_FLT, SoundLevelMeter::kSampleRate, &input,
                                         decoder.sample_fmt, decoder.sample_rate, 0, nullptr);
  av_channel_layout_uninit(&input);
  if (status < 0) return nullptr;
  ResamplerPtr resampler(made);
  if (swr_init(resampler.get()) < 0) return nullptr;
  return resampler;
}

// Feeds `count` input samples (none: the resampler's remainder) to the meter.
bool Resample(SwrContext* resampler, const uint8_t** input, int count, std::vector<float>* buffer,
              SoundLevelMeter* meter) {
  const int room = swr_get_out_samples(resampler, count);
  if (room < 0) return false;
  // One sample more than the estimate keeps the buffer from being empty, so that the output
  // pointer is valid even when the estimate is 0.
  buffer->resize(static_cast<size_t>(room) + 1);
  auto* output = reinterpret_cast<uint8_t*>(buffer->data());
  const int converted = swr_convert(resampler, &output, room + 1, input, count);
  if (converted < 0) return false;
  meter->Add(buffer->data(), static_cast<size_t>(converted));
  return true;
}

}  // namespace

VideoFacts ProbeVideoFile(const std::string& path) {
  if (!FileExists(path)) return {};
  const std::unique_ptr<MediaFileReader> reader = MediaFileReader::Open(path);
  if (!reader) return {};
  const int video = reader->FirstStream(AVMEDIA_TYPE_VIDEO);
  if (video < 0) return {};
  const AVStream& stream = reader->Stream(video);
  if (stream.codecpar->width <= 0 || stream.codecpar->height <= 0) return {};
  VideoFacts facts;
  facts.width = static_cast<uint32_t>(stream.codecpar->width);
  facts.height = static_cast<uint32_t>(stream.codecpar->height);
  facts.frameRate = NominalFrameRate(stream);
  facts.hasAudio = reader->FirstStream(AVMEDIA_TYPE_AUDIO) >= 0;
  facts.durationSeconds = reader->DurationSeconds();
  // A file cut short after its index was written still says its whole length: it lasts what it holds.
  if (const std::optional<double> readable = reader->ReadableSeconds(video)) {
    // The shorter length wins: an index that says 60 s over data for 42 s gives 42.
    facts.durationSeconds = std::min(facts.durationSeconds, *readable);
  }
  facts.ok = facts.width >= 2 && facts.height >= 2 && facts.durationSeconds > 0;
  return facts;
}

int64_t VideoFrameCount(const VideoFacts& facts) {
  const double frames = std::trunc(std::max(facts.frameRate, 0.0) * facts.durationSeconds);
  // 29.97 frames a second over 10 s is 299.7, hence 299 frames. The test for a finite value comes
  // before the cast, which is undefined for infinity or NaN.
  return std::isfinite(frames) && frames > 0 ? static_cast<int64_t>(frames) : 0;
}

WholeVideoSamples CountWholeVideoSamples(const std::string& path) {
  if (!FileExists(path)) return {};
  FormatContextPtr format = OpenMediaFile(path);
  if (!format) return {};
  const int video = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (video < 0) return {};
  // Lets the demuxer pass over the other streams' packets; the loop below still checks the index
  // of each packet it gets.
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    if (static_cast<int>(i) != video) format->streams[i]->discard = AVDISCARD_ALL;
  }
  const AVStream& stream = *format->streams[video];
  // A picture without a duration of its own lasts one frame.
  const double rate = NominalFrameRate(stream);
  PacketPtr packet(av_packet_alloc());
  WholeVideoSamples samples;
  while (packet && av_read_frame(format.get(), packet.get()) >= 0) {
    if (packet->stream_index == video && !(packet->flags & AV_PKT_FLAG_CORRUPT)) {
      ++samples.count;
      if (packet->pts != AV_NOPTS_VALUE) {
        // Times count from the stream's start. An unset start time is the lowest 64-bit value, so
        // the maximum turns it, like a negative one, into 0. With a time base of 1/90000, a start
        // of 9000 and a pts of 99000, the packet starts at 1 s.
        const double start = static_cast<double>(packet->pts - std::max<int64_t>(stream.start_time, 0)) *
                             av_q2d(stream.time_base);
        const double length = packet->duration > 0 ? static_cast<double>(packet->duration) * av_q2d(stream.time_base)
                              : rate > 0           ? 1 / rate
                                                   : 0;
        // Packets come in decoding order, in which the last one read need not be the last one
        // shown, so the latest end is kept.
        samples.endSeconds = std::max(samples.endSeconds, start + length);
      }
    }
    av_packet_unref(packet.get());
  }
  return samples;
}

double AudioFileDuration(const std::string& path) {
  const auto unreadable = [&path](int code) {
    AppendHresult("audio: cannot read the duration of " + path, code);
    return 0.0;
  };
  if (!FileExists(path)) return unreadable(ENOENT);
  int error = 0;
  const std::unique_ptr<MediaFileReader> reader = MediaFileReader::Open(path, &error);
  if (!reader) return unreadable(error);
  if (reader->FirstStream(AVMEDIA_TYPE_AUDIO) < 0) return unreadable(AVERROR_STREAM_NOT_FOUND);
  const double duration = reader->DurationSeconds();
  // A sound stream without a known length is reported like an unreadable file, since callers take
  // 0 as failure.
  if (duration <= 0) return unreadable(AVERROR(ENODATA));
  return duration;
}

double DetectLeadingSilence(const std::string& videoPath) {
  const std::unique_ptr<MediaFileReader> reader = MediaFileReader::Open(videoPath);
  if (!reader) return 0;
  const int audio = reader->FirstStream(AVMEDIA_TYPE_AUDIO);
  if (audio < 0 || !reader->Decode(audio)) return 0;
  const ResamplerPtr resampler = MakeMonoResampler(reader->Decoder());
  if (!resampler) return 0;
  const AVRational timeBase = reader->Stream(audio).time_base;

  FramePtr frame(av_frame_alloc());
  if (!frame) return 0;
  std::optional<SoundLevelMeter> meter;
  std::vector<float> buffer;
  // Full is asked first, so no further frame is decoded once the meter has its 4000 levels, which
  // cover 80 s of sound.
  while (!(meter && meter->Full()) && reader->NextFrame(frame.get())) {
    // The meter starts at the first frame's own time, so a sound track that begins late gives
    // levels on the stream's time line and not from 0.
    if (!meter) meter.emplace(FrameSeconds(*frame, timeBase, 0));
    // A frame without samples is passed over. It must not reach Resample, where a count of 0
    // belongs to the final flush.
    const bool converted = frame->nb_samples <= 0 ||
                           Resample(resampler.get(), const_cast<const uint8_t**>(frame->extended_data),
                                    frame->nb_samples, &buffer, &*meter);
    av_frame_unref(frame.get());
    if (!converted) break;
  }
  if (!meter) return 0;
  // The resampler may hold back some samples until it is told that the input has ended. They have
  // to reach the meter before Finish closes its last window.
  if (!meter->Full()) Resample(resampler.get(), nullptr, 0, &buffer, &*meter);
  meter->Finish();
  return LeadingSilenceSeconds(meter->Levels());
}

std::vector<uint64_t> FingerprintFrames(const std::string& videoPath, int frames) {
  if (!FileExists(videoPath)) return {};
  const std::unique_ptr<MediaFileReader> reader = MediaFileReader::Open(videoPath);
  if (!reader) return {};
  const int video = reader->FirstStream(AVMEDIA_TYPE_VIDEO);
  if (video < 0 || !reader->Decode(video)) return {};
  const double duration = reader->DurationSeconds();
  if (duration <= 0) return {};
  frames = ClampFingerprintFrames(frames);
  // Worked out from the clamped count, so that the spacing and the loop's limit agree.
  const int64_t step = FingerprintStep(duration, frames);

  FramePtr frame(av_frame_alloc());
  if (!frame) return {};
  ScalerPtr scaler;
  std::vector<uint8_t> pixels;
  std::vector<uint64_t> fingerprints;
  for (size_t index = 0; index < kMaxFingerprintReads && fingerprints.size() < static_cast<size_t>(frames) &&
                         reader->NextFrame(frame.get());
       ++index) {
    // The index counts decoded frames: a step of 30 takes frames 0, 30, 60 and so on. A frame that
    // cannot be converted adds no fingerprint but still moves the index on.
    if (static_cast<int64_t>(index) % step == 0) {
      // The frame as 32-bit BGRX rows without padding, the layout the fingerprints are taken over.
      const int width = frame->width;
      const int height = frame->height;
      // The call returns the same scaler when size and format are unchanged, else frees it and
      // makes another. Ownership is therefore released to it and taken back from its result;
      // keeping the old pointer would free it twice.
      scaler.reset(sws_getCachedContext(scaler.release(), width, height, static_cast<AVPixelFormat>(frame->format),
                                        width, height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr));
      const int size = av_image_get_buffer_size(AV_PIX_FMT_BGR0, width, height, 1);
      if (scaler && size > 0) {
        pixels.resize(static_cast<size_t>(size));
        uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
        int strides[4] = {width * 4, 0, 0, 0};
        // Only a picture converted down to its last row is fingerprinted, as the buffer would
        // otherwise still hold bytes of an earlier frame.
        if (sws_scale(scaler.get(), frame->data, frame->linesize, 0, height, planes, strides) == height) {
          fingerprints.push_back(FingerprintBytes(pixels.data(), pixels.size()));
        }
      }
    }
    av_frame_unref(frame.get());
  }
  return fingerprints;
}

}  // namespace orvane
