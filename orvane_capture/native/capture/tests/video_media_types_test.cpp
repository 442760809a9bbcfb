/*
 * Checks the settings the capture encoder is given: bit rates, rate control, H.264 and AAC output
 * types, PCM and NV12 input types, and the frames that feed it. Bit rates and tuning run as tables
 * of named rows, so a changed formula shows as the rows it breaks. The test that opens H.264
 * follows the order of use: output type, input type, tuning, then avcodec_open2, where libavcodec
 * and libx264 judge the settings together.
 */
#include <gtest/gtest.h>

#include <string>

#include <orvane_capture/native/capture/gpu_device.h>
#include <orvane_capture/native/foundation/media_types.h>

extern "C" {
#include <libavutil/opt.h>
}

namespace orvane {
namespace {

// The name becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct RateCase {
  const char* name;
  int width;
  int height;
  int fps;
  int quality;
  int64_t expected;
};
// GoogleTest finds this overload by argument-dependent lookup; without it a failing row would be
// printed as raw bytes.
void PrintTo(const RateCase& c, std::ostream* out) { *out << c.name; }

class VideoBitRateTable : public ::testing::TestWithParam<RateCase> {};

TEST_P(VideoBitRateTable, FollowsTheFormula) {
  const RateCase& c = GetParam();
  EXPECT_EQ(VideoBitRate(c.width, c.height, c.fps, c.quality), c.expected);
}

// The rows pin the shape of the formula. Going from 30 to 60 fps multiplies 5'598'720 by the
// square root of two, giving 7'917'785, while four times the pixels gives only about 3.25 times
// the rate. Against quality 2, qualities 0, 1 and 3 give a third, a half and twice the rate. The
// last steps are a floor of 400'000 and a ceiling of 200'000'000; a size or frame rate of zero
// gives 800'000 instead.
INSTANTIATE_TEST_SUITE_P(
    Rows, VideoBitRateTable,
    ::testing::Values(RateCase{"Take1080p60", 1920, 1080, 60, 2, 7'917'785},
                      RateCase{"Take1080p30", 1920, 1080, 30, 2, 5'598'720},
                      RateCase{"Take720p30", 1280, 720, 30, 2, 2'810'176},
                      RateCase{"Take2160p60", 3840, 2160, 60, 2, 25'724'961},
                      RateCase{"Vertical1080x1920", 1080, 1920, 60, 2, 7'917'785},
                      RateCase{"FloorAt160x120", 160, 120, 30, 2, 400'000},
                      RateCase{"CeilingAt4320p120Maximum", 7680, 4320, 120, 3, 200'000'000},
                      RateCase{"NoPixels", 0, 0, 60, 2, 800'000},
                      RateCase{"NoFrameRate", 1920, 1080, 0, 2, 800'000},
                      RateCase{"Compact", 1920, 1080, 30, 0, 1'866'240},
                      RateCase{"Light", 1920, 1080, 30, 1, 2'799'360},
                      RateCase{"Maximum", 1920, 1080, 30, 3, 11'197'440},
                      RateCase{"UnknownQualityIsStandard", 1920, 1080, 30, 7, 5'598'720}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioBitRate, MonoBelowTwoChannels) {
  EXPECT_EQ(AudioBitRate(0), 128'000);
  EXPECT_EQ(AudioBitRate(1), 128'000);
  EXPECT_EQ(AudioBitRate(2), 192'000);
  EXPECT_EQ(AudioBitRate(6), 192'000);
}

struct TuningCase {
  const char* name;
  int quality;
  int64_t bitRate;
  int fps;
  bool peakConstrained;
  int64_t expectedPeak;
  int expectedGroup;
};
void PrintTo(const TuningCase& c, std::ostream* out) { *out << c.name; }

class EncoderTuning : public ::testing::TestWithParam<TuningCase> {};

TEST_P(EncoderTuning, SetsTheRateControlOfItsQuality) {
  const TuningCase& c = GetParam();
  // This encoder is never tuned: it supplies the defaults that the constant rate rows must still
  // have, whatever libavcodec's numbers are.
  CodecContextPtr untouched = MakeH264OutputType(1920, 1080, 60, c.bitRate);
  CodecContextPtr encoder = MakeH264OutputType(1920, 1080, 60, c.bitRate);
  ASSERT_TRUE(encoder && untouched);
  ApplyEncoderTuning(encoder.get(), c.bitRate, c.quality, c.fps);
  DictionaryPtr attributes = MakeEncoderAttributes(c.quality, c.bitRate, c.fps);

  EXPECT_EQ(encoder->bit_rate, c.bitRate);
  if (!c.peakConstrained) {
    // Constant bit rate: the peak is the mean; group of pictures and B-frames stay the encoder's.
    EXPECT_EQ(encoder->rc_max_rate, c.bitRate);
    EXPECT_EQ(encoder->rc_buffer_size, c.bitRate);
    EXPECT_EQ(encoder->gop_size, untouched->gop_size);
    EXPECT_EQ(encoder->max_b_frames, untouched->max_b_frames);
    EXPECT_EQ(attributes, nullptr);
    return;
  }
  EXPECT_EQ(encoder->rc_max_rate, c.expectedPeak);
  EXPECT_GT(encoder->rc_buffer_size, 0);
  EXPECT_EQ(encoder->gop_size, c.expectedGroup);
  EXPECT_EQ(encoder->max_b_frames, 2);
  ASSERT_NE(attributes, nullptr);
  EXPECT_EQ(av_dict_count(attributes.get()), 5);
  EXPECT_EQ(std::string(av_dict_get(attributes.get(), "b", nullptr, 0)->value), std::to_string(c.bitRate));
  EXPECT_EQ(std::string(av_dict_get(attributes.get(), "maxrate", nullptr, 0)->value), std::to_string(c.expectedPeak));
  EXPECT_EQ(std::string(av_dict_get(attributes.get(), "g", nullptr, 0)->value), std::to_string(c.expectedGroup));
  EXPECT_EQ(std::string(av_dict_get(attributes.get(), "bf", nullptr, 0)->value), "2");
  EXPECT_NE(av_dict_get(attributes.get(), "bufsize", nullptr, 0), nullptr);
}

// In quality 0 the peak is four times the mean: 4 x 1'866'240 = 7'464'960. The group of pictures
// spans four seconds, 240 frames at 60 fps, and a frame rate of 0 gives the same 120 as 30 fps.
// Four times 1'073'741'824 is one more than 32 bits can hold, so the peak is expected at
// 4'294'967'295.
INSTANTIATE_TEST_SUITE_P(
    Qualities, EncoderTuning,
    ::testing::Values(TuningCase{"CompactPeakConstrained", 0, 1'866'240, 60, true, 7'464'960, 240},
                      TuningCase{"CompactWithoutFpsGroupsOf120", 0, 1'866'240, 0, true, 7'464'960, 120},
                      TuningCase{"CompactPeakKeptIn32Bits", 0, 1'073'741'824, 30, true, 4'294'967'295, 120},
                      TuningCase{"LightConstant", 1, 2'799'360, 60, false, 0, 0},
                      TuningCase{"StandardConstantEvenAt120Fps", 2, 7'917'785, 120, false, 0, 0},
                      TuningCase{"MaximumConstant", 3, 11'197'440, 60, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncoderTuning, LeavesAMissingEncoderAlone) {
  ApplyEncoderTuning(nullptr, 1'000'000, 0, 30);
  ApplyTakeKeyFrameInterval(nullptr, 30);
}

TEST(EncoderTuning, TakesHaveAKeyFrameEveryTwoSeconds) {
  CodecContextPtr encoder = MakeH264OutputType(1920, 1080, 60, 7'917'785);
  ASSERT_TRUE(encoder);
  ApplyEncoderTuning(encoder.get(), 7'917'785, 2, 30);
  // The interval is set after the tuning and from its own frame rate: 2 s x 60 = 120, whatever the
  // 30 passed above.
  ApplyTakeKeyFrameInterval(encoder.get(), 60);
  EXPECT_EQ(encoder->gop_size, 120);
}

TEST(H264OutputType, DescribesTheStream) {
  CodecContextPtr encoder = MakeH264OutputType(1280, 720, 30, 2'810'176);
  ASSERT_TRUE(encoder);
  EXPECT_STREQ(encoder->codec->name, "libx264");
  EXPECT_EQ(encoder->width, 1280);
  EXPECT_EQ(encoder->height, 720);
  EXPECT_EQ(encoder->bit_rate, 2'810'176);
  EXPECT_EQ(encoder->profile, FF_PROFILE_H264_HIGH);
  EXPECT_EQ(encoder->field_order, AV_FIELD_PROGRESSIVE);
  EXPECT_EQ(av_cmp_q(encoder->framerate, AVRational{30, 1}), 0);
  EXPECT_EQ(av_cmp_q(encoder->time_base, kSampleTimeBase), 0);
  EXPECT_EQ(av_cmp_q(encoder->sample_aspect_ratio, AVRational{1, 1}), 0);

  EXPECT_FALSE(MakeH264OutputType(0, 720, 30, 1'000'000));
  EXPECT_FALSE(MakeH264OutputType(1280, 720, 0, 1'000'000));
}

// The settings must really give a High-profile stream once libx264 applies them.
TEST(H264OutputType, OpensAsHighProfileWithTheNv12Input) {
  // Quality 0 brings a filled dictionary and quality 2 a null one, so opening is covered both
  // ways.
  for (const int quality : {0, 2}) {
    SCOPED_TRACE(quality);
    const int64_t rate = VideoBitRate(320, 240, 30, quality);
    CodecContextPtr encoder = MakeH264OutputType(320, 240, 30, rate);
    ASSERT_TRUE(encoder);
    std::optional<VideoInputType> input = MakeNv12InputType(320, 240, 30);
    ASSERT_TRUE(input);
    ASSERT_TRUE(SetVideoInputType(encoder.get(), *input));
    EXPECT_EQ(encoder->pix_fmt, AV_PIX_FMT_NV12);
    EXPECT_EQ(encoder->color_range, AVCOL_RANGE_MPEG);
    EXPECT_EQ(encoder->colorspace, AVCOL_SPC_BT709);
    ApplyEncoderTuning(encoder.get(), rate, quality, 30);
    DictionaryPtr attributes = MakeEncoderAttributes(quality, rate, 30);
    // avcodec_open2 frees the dictionary it is given and puts one with the unused options in its
    // place, so the smart pointer must give up ownership first.
    AVDictionary* options = attributes.release();
    av_dict_set(&options, "preset", "superfast", 0);
    // With this flag libx264 writes the parameter sets into extradata on opening, where the
    // profile check below reads them.
    encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int opened = avcodec_open2(encoder.get(), encoder->codec, &options);
    // Counted and freed before the assertion, which leaves the test at once on failure and would
    // leak the dictionary.
    const int left = av_dict_count(options);
    av_dict_free(&options);
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(left, 0) << "every attribute is an encoder option";
    // Annex B start code, then the sequence parameter set whose next byte is profile_idc.
    ASSERT_GT(encoder->extradata_size, 5);
    // The low five bits hold the NAL unit type, 7 for a sequence parameter set; a profile_idc of
    // 100 means High.
    EXPECT_EQ(encoder->extradata[4] & 0x1F, 7);
    EXPECT_EQ(encoder->extradata[5], 100);
  }
}

TEST(H264OutputType, RefusesAnInputOfAnotherSizeOrRate) {
  CodecContextPtr encoder = MakeH264OutputType(1280, 720, 30, 2'810'176);
  ASSERT_TRUE(encoder);
  EXPECT_FALSE(SetVideoInputType(encoder.get(), *MakeNv12InputType(1920, 1080, 30)));
  EXPECT_FALSE(SetVideoInputType(encoder.get(), *MakeNv12InputType(1280, 720, 60)));
  // A refused input must leave the encoder as it was, with no pixel format chosen.
  EXPECT_EQ(encoder->pix_fmt, AV_PIX_FMT_NONE);
  EXPECT_FALSE(MakeNv12InputType(1280, 0, 30));
}

TEST(AacOutputType, OpensAt48kHzWithTheChannelsRate) {
  for (const int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    CodecContextPtr encoder = MakeAacOutputType(channels);
    ASSERT_TRUE(encoder);
    EXPECT_STREQ(encoder->codec->name, "aac");
    EXPECT_EQ(encoder->sample_rate, 48'000);
    EXPECT_EQ(encoder->ch_layout.nb_channels, channels);
    EXPECT_EQ(encoder->bit_rate, AudioBitRate(channels));
    EXPECT_EQ(avcodec_open2(encoder.get(), encoder->codec, nullptr), 0);
  }
  EXPECT_FALSE(MakeAacOutputType(0));
}

TEST(PcmInputType, IsInterleaved16Bit) {
  std::optional<AudioInputType> input = MakePcmInputType(2, 44'100);
  ASSERT_TRUE(input);
  EXPECT_EQ(input->format, AV_SAMPLE_FMT_S16);
  // Two channels of two bytes make a block of 4 bytes, and 44'100 x 4 = 176'400 bytes a second.
  EXPECT_EQ(input->blockAlign, 4);
  EXPECT_EQ(input->averageBytesPerSecond, 176'400);
  EXPECT_FALSE(MakePcmInputType(0, 48'000));
  EXPECT_FALSE(MakePcmInputType(2, 0));
}

TEST(EncoderSurface, SizesAreRoundedDownToEven) {
  FramePtr surface = CreateNv12Frame(1921, 1081);
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->width, 1920);
  EXPECT_EQ(surface->height, 1080);
  EXPECT_EQ(surface->format, AV_PIX_FMT_NV12);
  EXPECT_EQ(surface->color_range, AVCOL_RANGE_MPEG);
  // A width of 1 rounds down to 0, which leaves no picture.
  EXPECT_FALSE(CreateNv12Frame(1, 1080));
  EXPECT_FALSE(CreateBgraFrame(0, 10));
}

TEST(EncoderSurface, SamplesReferToItsPixels) {
  FramePtr surface = CreateNv12Frame(64, 64);
  ASSERT_TRUE(surface);
  FramePtr sample = MakeVideoSample(*surface, 2 * 166'666, 166'666);
  ASSERT_TRUE(sample);
  // Equal plane pointers show that the sample shares the surface's pixels instead of copying them.
  EXPECT_EQ(sample->data[0], surface->data[0]);
  EXPECT_EQ(sample->pts, 333'332);
  EXPECT_EQ(sample->pkt_duration, 166'666);
}

TEST(GpuDevice, CreatesOnceAndStays) {
  GpuDevice device;
  EXPECT_FALSE(device.Exists());
  EXPECT_TRUE(device.Create());
  EXPECT_TRUE(device.Exists());
  EXPECT_TRUE(device.Create());
}

}  // namespace
}  // namespace orvane
