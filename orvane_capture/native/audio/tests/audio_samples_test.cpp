/*
 * Checks the sample arithmetic on fixed inputs, with no sound server: raw bytes to floats, the
 * format asked of a stream for a given device format, and the level meter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include <orvane_capture/native/audio/audio_samples.h>

namespace orvane {
namespace {

struct ConversionCase {
  const char* name;
  SampleLayout layout;
  std::vector<uint8_t> bytes;  // null data when empty
  size_t count;
  std::vector<float> expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ConversionCase.
void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

template <typename T>
std::vector<uint8_t> Bytes(std::vector<T> values) {
  // Copies the values in the machine's own byte order, as the NE sample formats have them.
  std::vector<uint8_t> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

class SampleConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(SampleConversion, GivesFloats) {
  const ConversionCase& c = GetParam();
  // The 7s reveal any output left unwritten, which a zero-filled buffer would hide in the cases
  // expecting zeros.
  std::vector<float> out(c.count, 7.0f);
  ConvertSamples(c.bytes.empty() ? nullptr : c.bytes.data(), c.count, c.layout, out.data());
  EXPECT_EQ(out, c.expected);
}

// For 16 bits, 16384 / 32768 gives 0.5 and 32767 stays just under 1. INT32_MAX / 2^31 is too close
// to 1 for a float and rounds to 1.0f. The 24-bit case has six non-zero bytes, two whole samples,
// so its zeros cannot come from the input.
INSTANTIATE_TEST_SUITE_P(
    Audio, SampleConversion,
    ::testing::Values(
        ConversionCase{"Float32IsCopiedEvenBeyondOne", {true, 32}, Bytes<float>({0.25f, -1.5f, 2.0f}), 3,
                       {0.25f, -1.5f, 2.0f}},
        ConversionCase{"Int16TimesOneOver32768", {false, 16}, Bytes<int16_t>({-32768, 0, 16384, 32767}), 4,
                       {-1.0f, 0.0f, 0.5f, 32767.0f / 32768.0f}},
        ConversionCase{"Int32TimesTwoToTheMinus31", {false, 32},
                       Bytes<int32_t>({INT32_MIN, 1 << 30, INT32_MAX}), 3,
                       {-1.0f, 0.5f, static_cast<float>(2147483647.0 / 2147483648.0)}},
        ConversionCase{"OtherLayoutsGiveZeros", {false, 24}, std::vector<uint8_t>(6, 0x7f), 2, {0.0f, 0.0f}},
        ConversionCase{"AHoleGivesZeros", {true, 32}, {}, 3, {0.0f, 0.0f, 0.0f}}));

TEST(StreamFormat, KeepsWhatTheTableConvertsAndAsksFloatForTheRest) {
  struct Case {
    pa_sample_format_t device;
    pa_sample_format_t asked;
    SampleLayout layout;
  };
  const Case cases[] = {
      {PA_SAMPLE_FLOAT32NE, PA_SAMPLE_FLOAT32NE, {true, 32}}, {PA_SAMPLE_S16NE, PA_SAMPLE_S16NE, {false, 16}},
      {PA_SAMPLE_S32NE, PA_SAMPLE_S32NE, {false, 32}},        {PA_SAMPLE_S24LE, PA_SAMPLE_FLOAT32NE, {true, 32}},
      {PA_SAMPLE_S24_32LE, PA_SAMPLE_FLOAT32NE, {true, 32}},  {PA_SAMPLE_U8, PA_SAMPLE_FLOAT32NE, {true, 32}},
      {PA_SAMPLE_S16RE, PA_SAMPLE_FLOAT32NE, {true, 32}},     {PA_SAMPLE_ULAW, PA_SAMPLE_FLOAT32NE, {true, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(pa_sample_format_to_string(c.device));
    // The layout is taken from the asked format, since that is how the stream's samples arrive.
    const pa_sample_format_t asked = StreamSampleFormat(c.device);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(LayoutOf(asked).isFloat, c.layout.isFloat);
    EXPECT_EQ(LayoutOf(asked).bitsPerSample, c.layout.bitsPerSample);
  }
}

TEST(Meter, RisesAtOnceAndFallsByFifteenPercentOfTheGap) {
  float level = 0.2f;
  const float samples[] = {0.1f, -0.5f, 0.3f};
  // The peak is by magnitude: -0.5 counts as 0.5, above 0.2, so the level jumps there.
  level = NextLevel(level, PeakOf(samples, 3));
  EXPECT_FLOAT_EQ(level, 0.5f);
  // No samples give a peak of 0, so the level falls to 0.5 * 0.85 = 0.425.
  level = NextLevel(level, PeakOf(nullptr, 0));
  EXPECT_FLOAT_EQ(level, 0.425f);
  level = NextLevel(level, 0.0f);
  EXPECT_FLOAT_EQ(level, 0.36125f);
  // The gap is 0.2, so the fall is 0.15 * 0.2 = 0.03.
  EXPECT_FLOAT_EQ(NextLevel(0.5f, 0.3f), 0.47f);
}

}  // namespace
}  // namespace orvane
