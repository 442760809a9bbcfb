/*
 * Checks the leading-silence, sound-level and frame-fingerprint rules on numbers made in memory,
 * so no clip or decoder is needed. Synthetic sound goes through a SoundLevelMeter in pieces,
 * Finish closes the last stretch, and the resulting levels go to LeadingSilenceSeconds. Other
 * tests hand-write levels to reach the exact threshold, or call the fingerprint functions directly
 * at their limits.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include <orvane_capture/native/input/frame_fingerprint.h>
#include <orvane_capture/native/input/leading_silence.h>

namespace orvane {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Sound at 16 kHz: `quietSeconds` of faint noise, then `loudSeconds` of a 440 Hz tone.
std::vector<float> Sound(double quietSeconds, double noise, double loudSeconds, double tone) {
  // The fixed seed gives the same noise on every run, so a case cannot pass once and fail the next
  // time.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> spread(-1, 1);
  std::vector<float> samples;
  const auto quiet = static_cast<size_t>(quietSeconds * SoundLevelMeter::kSampleRate);
  const auto loud = static_cast<size_t>(loudSeconds * SoundLevelMeter::kSampleRate);
  for (size_t i = 0; i < quiet; ++i) samples.push_back(static_cast<float>(noise) * spread(random));
  for (size_t i = 0; i < loud; ++i) {
    samples.push_back(static_cast<float>(tone * std::sin(2 * kPi * 440 * i / SoundLevelMeter::kSampleRate)));
  }
  return samples;
}

double LeadingSilenceOf(const std::vector<float>& samples, double startTime = 0) {
  // A stretch is 320 samples (20 ms at 16 kHz), so pieces of 341 make the meter carry a remainder
  // from one Add to the next. Finish must come before Levels, or a last partial stretch would be
  // missing.
  SoundLevelMeter meter(startTime);
  // Handed over in decoder-sized pieces that do not fall on the meter's stretches.
  for (size_t at = 0; at < samples.size(); at += 341) {
    meter.Add(samples.data() + at, std::min<size_t>(341, samples.size() - at));
  }
  meter.Finish();
  return LeadingSilenceSeconds(meter.Levels());
}

struct SilenceCase {
  const char* name;
  std::vector<float> samples;
  double expected;
};
// GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes of
// the struct.
void PrintTo(const SilenceCase& c, std::ostream* out) { *out << c.name; }

class LeadingSilence : public ::testing::TestWithParam<SilenceCase> {};

TEST_P(LeadingSilence, FindsWhereTheSoundStarts) {
  // The tolerance is one 20 ms stretch and a little more, as a start can only be found to the
  // nearest stretch. A tone at 3 s is expected at 2.85, because the answer is set 0.15 s early.
  EXPECT_NEAR(LeadingSilenceOf(GetParam().samples), GetParam().expected, 0.021);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeadingSilence,
    ::testing::Values(SilenceCase{"RoomNoiseThenTone", Sound(3, 0.002, 5, 0.3), 2.85},
                      SilenceCase{"ToneAtOnce", Sound(0.05, 0.002, 5, 0.3), 0},
                      SilenceCase{"SilentThroughout", Sound(5, 0, 0, 0), 0},
                      SilenceCase{"UniformlyLoud", Sound(0, 0, 5, 0.3), 0},
                      SilenceCase{"NoiseOnlyHasNoContrast", Sound(5, 0.002, 0, 0), 0},
                      // Three stretches of 20 ms are too few to tell silence from sound.
                      SilenceCase{"ShorterThanFourStretches", Sound(0.03, 0.002, 0.02, 0.3), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LeadingSilence, CountsFromTheTimeOfTheFirstSample) {
  EXPECT_NEAR(LeadingSilenceOf(Sound(3, 0.002, 5, 0.3), 1.0), 3.85, 0.021);
}

TEST(LeadingSilence, AnswersZeroWhenNothingRisesAboveTheThreshold) {
  // The quiet tenth and the loud part are equal halves: the threshold is 4 x quiet, above every level.
  std::vector<SoundLevel> levels;
  // Levels lie 0.02 s apart: ten at 0.01, then ten at 0.04. Four times 0.01 is 0.04, which the
  // loud half equals but does not exceed. Raising the last one, at 0.38 s, makes the answer 0.38 -
  // 0.15 = 0.23.
  for (int i = 0; i < 20; ++i) levels.push_back({i * 0.02, i < 10 ? 0.01 : 0.04});
  EXPECT_DOUBLE_EQ(LeadingSilenceSeconds(levels), 0);
  levels.back().rms = 0.0401;  // strictly above: found
  EXPECT_NEAR(LeadingSilenceSeconds(levels), 19 * 0.02 - 0.15, 1e-9);
}

TEST(SoundLevelMeter, MeasuresTwentyMillisecondStretchesUpToFourThousand) {
  SoundLevelMeter meter(2.0);
  // 330 samples are one full stretch of 320 and 10 left over; the second stretch starts at 2.0 +
  // 320 / 16000 = 2.02.
  const std::vector<float> ones(330, 0.5f);
  meter.Add(ones.data(), ones.size());
  meter.Finish();  // the last 10 samples are a stretch of their own
  ASSERT_EQ(meter.Levels().size(), 2u);
  EXPECT_DOUBLE_EQ(meter.Levels()[0].time, 2.0);
  EXPECT_DOUBLE_EQ(meter.Levels()[0].rms, 0.5);
  EXPECT_DOUBLE_EQ(meter.Levels()[1].time, 2.02);

  SoundLevelMeter full(0);
  // 100 stretches more than the meter keeps, in a single Add: the surplus must be dropped within
  // the call.
  const std::vector<float> long_sound(SoundLevelMeter::kWindow * 4100, 0.1f);
  full.Add(long_sound.data(), long_sound.size());
  full.Finish();
  EXPECT_TRUE(full.Full());
  EXPECT_EQ(full.Levels().size(), SoundLevelMeter::kMaxLevels);
}

TEST(FingerprintRule, ClampsTheCountAndSpacesFramesAsAt60FramesASecond) {
  EXPECT_EQ(ClampFingerprintFrames(1), 2);
  EXPECT_EQ(ClampFingerprintFrames(-5), 2);
  EXPECT_EQ(ClampFingerprintFrames(16), 16);
  EXPECT_EQ(ClampFingerprintFrames(100), 60);
  // 10 s at 60 frames a second are 600 frames; 600 / 16 = 37.5, cut to 37.
  EXPECT_EQ(FingerprintStep(10, 16), 37);
  EXPECT_EQ(FingerprintStep(10, 1), 300);  // as 2 frames
  EXPECT_EQ(FingerprintStep(10, 100), 10);  // as 60 frames
  // 30 frames over 60 fingerprints would round down to a step of 0, which could never advance, so
  // the step is raised to 1.
  EXPECT_EQ(FingerprintStep(0.5, 60), 1);   // never 0
  EXPECT_EQ(FingerprintStep(std::nan(""), 16), 1);
}

TEST(FingerprintRule, HashesEvery997thByteWithFnv1a) {
  // Empty input answers the starting value itself, and the null pointer is not read.
  EXPECT_EQ(FingerprintBytes(nullptr, 0), 0x14650FB0739D0383ull);
  const uint8_t one = 0x41;
  EXPECT_EQ(FingerprintBytes(&one, 1), (0x14650FB0739D0383ull ^ 0x41) * 0x100000001B3ull);

  // Offsets 0, 997 and 1994 are the sampled ones in 2000 bytes.
  std::vector<uint8_t> frame(2000, 0);
  const uint64_t blank = FingerprintBytes(frame.data(), frame.size());
  frame[1] = 9;  // not sampled
  EXPECT_EQ(FingerprintBytes(frame.data(), frame.size()), blank);
  frame[997] = 9;
  EXPECT_NE(FingerprintBytes(frame.data(), frame.size()), blank);
}

}  // namespace
}  // namespace orvane
