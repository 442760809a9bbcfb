#pragma once

#include <cstdint>
#include <optional>

#include <media/libav_handles.h>

namespace orvane {

// Sample times and durations of takes and exports are counted in 100-nanosecond units.
inline constexpr AVRational kSampleTimeBase{1, 10'000'000};

// Export quality: 0 "compact", 1 "light", 2 "standard", 3 "maximum". Takes always use 2.
int64_t VideoBitRate(int width, int height, int fps, int quality);
int32_t AudioBitRate(int channels);

// The H.264 stream: a libx264 encoder context (profile High, progressive, square pixels, the size,
// fps/1, the average bit rate, time base of 100 ns), allocated but not opened. None when libx264 is
// missing or a size or the rate is not positive.
CodecContextPtr MakeH264OutputType(int width, int height, int fps, int64_t bitRate);

// The uncompressed pictures handed to the H.264 encoder.
struct VideoInputType {
  AVPixelFormat format = AV_PIX_FMT_NV12;
  int width = 0;
  int height = 0;
  AVRational frameRate{0, 1};
  AVFieldOrder fieldOrder = AV_FIELD_PROGRESSIVE;
  AVRational sampleAspectRatio{1, 1};
  AVColorRange range = AVCOL_RANGE_MPEG;
  AVColorSpace colorSpace = AVCOL_SPC_BT709;
  AVColorPrimaries primaries = AVCOL_PRI_BT709;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_BT709;
};
// NV12 in BT.709 limited range. None when a size or the rate is not positive.
std::optional<VideoInputType> MakeNv12InputType(int width, int height, int fps);
// Gives the encoder its input; false (nothing changed) when the input's size or rate differs from the
// encoder's, since the encoder does not scale.
bool SetVideoInputType(AVCodecContext* encoder, const VideoInputType& input);

// The AAC stream: a native "aac" encoder context (LC, 48,000 Hz, planar float, the channel count's
// default layout, 128,000 bits per second for one channel, else 192,000), allocated but not opened.
// None when the encoder is missing or channels is outside 1..8.
CodecContextPtr MakeAacOutputType(int channels);

// The sound handed to the writer: interleaved signed 16-bit PCM, each sample independent. The AAC
// encoder wants planar float at 48,000 Hz, so the writer resamples from this.
struct AudioInputType {
  AVSampleFormat format = AV_SAMPLE_FMT_S16;
  int sampleRate = 0;
  int channels = 0;
  int blockAlign = 0;              // channels x 2
  int averageBytesPerSecond = 0;   // channels x sample rate x 2
};
// None when channels or the sample rate is not positive.
std::optional<AudioInputType> MakePcmInputType(int channels, int sampleRate);

// Options for avcodec_open2 of the H.264 encoder: for quality 0 the peak-constrained variable bit rate
// ("b", "maxrate", "bufsize"), a group of 4 x fps pictures and two B-frames; none for other qualities.
DictionaryPtr MakeEncoderAttributes(int quality, int64_t bitRate, int fps);

// Rate control of an H.264 encoder context before it is opened: constant bit rate (peak = mean, a
// one-second buffer) for any quality but 0; for quality 0 the peak-constrained mode with a peak of
// 4 x the rate, 4 x fps pictures per group and two B-frames. A null encoder is left alone.
void ApplyEncoderTuning(AVCodecContext* encoder, int64_t bitRate, int quality, int fps);

// Takes are fragmented at every key frame, so a take has one every 2 x fps pictures.
void ApplyTakeKeyFrameInterval(AVCodecContext* encoder, int fps);

}  // namespace orvane
