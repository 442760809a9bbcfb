/*
 * Works out bit rates and prepares libav encoder contexts, options and input descriptions for
 * video and sound. For video, a context is made first, then given its input format and its rate
 * control, all before it is opened, which is left to the caller. The tuning and key-frame calls
 * can both write the group length, so the later one wins. Unusable arguments give an empty result,
 * false or a fixed default rate.
 */
#include "media_types.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace orvane {
namespace {

constexpr int64_t kLargestUnsigned32 = 4'294'967'295;

// Peak rate of the peak-constrained mode, kept within the unsigned 32 bits the rate is carried in.
int64_t PeakBitRate(int64_t bitRate) { return bitRate > 1'073'741'823 ? kLargestUnsigned32 : 4 * bitRate; }

int GroupOfPictures(int fps) { return 4 * (fps > 0 ? fps : 30); }

// The context holds its buffer size in an int, while rates are 64-bit. A peak of 4,000,000,000 is
// therefore cut to 2,147,483,647.
int BufferSize(int64_t bits) { return static_cast<int>(std::clamp<int64_t>(bits, 0, INT_MAX)); }

}  // namespace

int64_t VideoBitRate(int width, int height, int fps, int quality) {
  const double pixels = static_cast<double>(width) * static_cast<double>(height);
  // Must come before the formula, which divides by the pixel count.
  if (width <= 0 || height <= 0 || fps <= 0) return 800'000;
  double factor = 0.09;
  if (quality == 0) factor = 0.03;
  if (quality == 1) factor = 0.045;
  if (quality == 3) factor = 0.18;
  // Larger pictures and higher frame rates cost less than proportionally. At quality 2, 1920 x
  // 1080 at 30 fps gives 5,598,720; 60 fps multiplies that by about 1.41, and four times the
  // pixels by about 3.25.
  const double rate = factor * pixels * std::pow(2'073'600.0 / pixels, 0.15) * 30.0 * std::sqrt(fps / 30.0);
  return static_cast<int64_t>(std::clamp(rate, 400'000.0, 200'000'000.0));
}

int32_t AudioBitRate(int channels) { return channels < 2 ? 128'000 : 192'000; }

CodecContextPtr MakeH264OutputType(int width, int height, int fps, int64_t bitRate) {
  if (width <= 0 || height <= 0 || fps <= 0 || bitRate <= 0) return nullptr;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (codec == nullptr) return nullptr;
  CodecContextPtr encoder(avcodec_alloc_context3(codec));
  if (!encoder) return nullptr;
  encoder->bit_rate = bitRate;
  encoder->field_order = AV_FIELD_PROGRESSIVE;
  encoder->profile = FF_PROFILE_H264_HIGH;
  // libx264 has a private profile option besides the context field, so both are set to the same
  // profile.
  if (av_opt_set(encoder->priv_data, "profile", "high", 0) < 0) return nullptr;
  encoder->width = width;
  encoder->height = height;
  encoder->framerate = AVRational{fps, 1};
  // Timestamps must be given in these units, not in frame numbers: at 30 fps one picture lasts
  // about 333,333 of them.
  encoder->time_base = kSampleTimeBase;
  encoder->sample_aspect_ratio = AVRational{1, 1};
  return encoder;
}

std::optional<VideoInputType> MakeNv12InputType(int width, int height, int fps) {
  if (width <= 0 || height <= 0 || fps <= 0) return std::nullopt;
  VideoInputType input;
  input.width = width;
  input.height = height;
  input.frameRate = AVRational{fps, 1};
  return input;
}

bool SetVideoInputType(AVCodecContext* encoder, const VideoInputType& input) {
  // av_cmp_q compares values, so 60/2 matches 30/1.
  if (encoder == nullptr || encoder->width != input.width || encoder->height != input.height ||
      av_cmp_q(encoder->framerate, input.frameRate) != 0) {
    return false;
  }
  // MakeH264OutputType leaves the pixel format unset, so this has to run before the encoder is
  // opened.
  encoder->pix_fmt = input.format;
  encoder->field_order = input.fieldOrder;
  encoder->sample_aspect_ratio = input.sampleAspectRatio;
  encoder->color_range = input.range;
  encoder->colorspace = input.colorSpace;
  encoder->color_primaries = input.primaries;
  encoder->color_trc = input.transfer;
  return true;
}

CodecContextPtr MakeAacOutputType(int channels) {
  if (channels < 1 || channels > 8) return nullptr;
  const AVCodec* codec = avcodec_find_encoder_by_name("aac");
  if (codec == nullptr) return nullptr;
  CodecContextPtr encoder(avcodec_alloc_context3(codec));
  if (!encoder) return nullptr;
  encoder->profile = FF_PROFILE_AAC_LOW;
  encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
  encoder->sample_rate = 48'000;
  encoder->time_base = AVRational{1, 48'000};
  av_channel_layout_default(&encoder->ch_layout, channels);
  encoder->bit_rate = AudioBitRate(channels);
  return encoder;
}

std::optional<AudioInputType> MakePcmInputType(int channels, int sampleRate) {
  if (channels <= 0 || sampleRate <= 0) return std::nullopt;
  AudioInputType input;
  input.sampleRate = sampleRate;
  input.channels = channels;
  // Two bytes per sample: stereo at 48,000 Hz gives blocks of 4 bytes and 192,000 bytes per
  // second.
  input.blockAlign = channels * 2;
  input.averageBytesPerSecond = channels * sampleRate * 2;
  return input;
}

DictionaryPtr MakeEncoderAttributes(int quality, int64_t bitRate, int fps) {
  if (quality != 0) return nullptr;
  const int64_t peak = PeakBitRate(bitRate);
  AVDictionary* attributes = nullptr;
  // The first call allocates the dictionary. Flags of 0 make libav copy key and value, so the
  // temporary strings may die at once. The values match the quality 0 branch of ApplyEncoderTuning
  // and should change together with it: 2,000,000 at 30 fps gives a peak and buffer of 8,000,000
  // and a group of 120.
  av_dict_set(&attributes, "b", std::to_string(bitRate).c_str(), 0);
  av_dict_set(&attributes, "maxrate", std::to_string(peak).c_str(), 0);
  av_dict_set(&attributes, "bufsize", std::to_string(BufferSize(peak)).c_str(), 0);
  av_dict_set(&attributes, "g", std::to_string(GroupOfPictures(fps)).c_str(), 0);
  av_dict_set(&attributes, "bf", "2", 0);
  return DictionaryPtr(attributes);
}

void ApplyEncoderTuning(AVCodecContext* encoder, int64_t bitRate, int quality, int fps) {
  if (encoder == nullptr) return;
  encoder->bit_rate = bitRate;
  // This branch leaves the group length and B-frame count as they were.
  if (quality != 0) {
    encoder->rc_min_rate = bitRate;
    encoder->rc_max_rate = bitRate;
    encoder->rc_buffer_size = BufferSize(bitRate);
    return;
  }
  const int64_t peak = PeakBitRate(bitRate);
  encoder->rc_max_rate = peak;
  encoder->rc_buffer_size = BufferSize(peak);
  encoder->gop_size = GroupOfPictures(fps);
  encoder->max_b_frames = 2;
}

void ApplyTakeKeyFrameInterval(AVCodecContext* encoder, int fps) {
  if (encoder == nullptr) return;
  // A rate of zero or less counts as 1 here, whereas GroupOfPictures falls back to 30.
  encoder->gop_size = 2 * std::max(fps, 1);
}

}  // namespace orvane
