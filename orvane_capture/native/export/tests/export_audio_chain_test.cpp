/*
 * Checks the processing of a take's voice from its parts up to the whole: single filters, the
 * expander and compressor, the settings and make-up gain that VoiceChain derives, its effect on
 * samples, and the levels that LoudnessProbe measures. Inputs are synthetic tones or constant
 * levels, so the expected gains can be worked out by hand. Filters and dynamics carry state from
 * sample to sample, so these tests run them until they settle and judge only the later output.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

#include <orvane_capture/native/export/audio_chain.h>
#include <orvane_capture/native/export/loudness_probe.h>

namespace orvane {
namespace {

// Also serves as a count of samples: kRate frames are one second of sound.
constexpr int kRate = 48000;

// For amplitudes, not powers: a ratio of 2 is about 6 dB.
double Db(double ratio) { return 20 * std::log10(ratio); }

// Samples are interleaved, with the same value in each channel of a frame.
std::vector<float> Sine(double hz, double amplitude, int frames, int channels = 1) {
  std::vector<float> samples(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    const auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / kRate));
    for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(i) * channels + c] = value;
  }
  return samples;
}

// Root mean square of one channel over the second half, once the filters have settled.
double SettledRms(const std::vector<float>& samples, int channels = 1, int channel = 0) {
  const size_t frames = samples.size() / channels;
  double sum = 0;
  for (size_t i = frames / 2; i < frames; ++i)
    sum += double{samples[i * channels + channel]} * samples[i * channels + channel];
  // The divisor is the number of frames summed, which is also right when the count is odd.
  return std::sqrt(sum / static_cast<double>(frames - frames / 2));
}

struct FilterCase {
  const char* name;
  double cornerHz;  // 0: the bell
  double toneHz;
  double gainDb;
  double toleranceDb;
};
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

class FilterResponse : public ::testing::TestWithParam<FilterCase> {};

// The level before is taken over the same half second as the level after, so only the filter's
// gain is left. That half second holds whole cycles of each tone in the table, 10 of them at 20
// Hz. A second-order high-pass at 80 Hz lowers 20 Hz, a quarter of its corner, by about 16 times,
// or 24.1 dB.
TEST_P(FilterResponse, SteadyToneGain) {
  const FilterCase& c = GetParam();
  Biquad filter = c.cornerHz > 0 ? Biquad::HighPass(c.cornerHz, kRate) : Biquad::Bell(kRate);
  std::vector<float> tone = Sine(c.toneHz, 0.5, kRate);
  const double before = SettledRms(tone);
  for (float& value : tone) value = static_cast<float>(filter.Process(value));
  EXPECT_NEAR(Db(SettledRms(tone) / before), c.gainDb, c.toleranceDb);
}

INSTANTIATE_TEST_SUITE_P(Biquads, FilterResponse,
                         ::testing::Values(FilterCase{"HighPass80CutsRumble", 80, 20, -24.1, 0.5},
                                           FilterCase{"HighPass80PassesSpeech", 80, 1000, 0, 0.1},
                                           FilterCase{"HighPass80AtItsCorner", 80, 80, -3.0, 0.1},
                                           FilterCase{"HighPass60PassesSpeech", 60, 1000, 0, 0.1},
                                           FilterCase{"BellLifts200Hz", 0, 200, 1.5, 0.05},
                                           FilterCase{"BellLeavesHighs", 0, 8000, 0, 0.05},
                                           FilterCase{"BellLeavesLows", 0, 20, 0, 0.1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Biquads, CookbookCoefficients) {
  const Biquad highPass = Biquad::HighPass(80, kRate);
  const double w = 2 * std::numbers::pi * 80 / kRate;
  // The 1.414 must match the filter's own constant: with the exact square root of 2 the result
  // would differ by far more than EXPECT_DOUBLE_EQ allows. Each coefficient is divided by a0, so
  // the filter stores none for it.
  const double a0 = 1 + std::sin(w) / 1.414;
  EXPECT_DOUBLE_EQ(highPass.b0(), (1 + std::cos(w)) / 2 / a0);
  EXPECT_DOUBLE_EQ(highPass.b1(), -2 * highPass.b0());
  EXPECT_DOUBLE_EQ(highPass.b2(), highPass.b0());
  EXPECT_DOUBLE_EQ(highPass.a1(), -2 * std::cos(w) / a0);
  EXPECT_DOUBLE_EQ(highPass.a2(), (1 - std::sin(w) / 1.414) / a0);
  const Biquad bell = Biquad::Bell(kRate);
  // A bell has the same middle term above and below the fraction, whatever its gain.
  EXPECT_DOUBLE_EQ(bell.b1(), bell.a1());
}

// A constant input makes the gain simply output over input. The threshold is about 0.00316, so a
// level of 0.001 gets sqrt(0.316) = 0.562; for 0.00001 the same formula gives 0.056, and the lower
// limit of 0.4 takes over.
TEST(Dynamics, ExpanderSettlesOnASteadyLevel) {
  // Denoise over a noise floor of 0.001: the threshold sits 10 dB above it.
  const double threshold = std::pow(10.0, 0.5) * 0.001;
  struct {
    double level;
    double gain;
  } rows[] = {
      {0.001, std::sqrt(0.001 / threshold)},  // about 0.562
      {0.00001, 0.4},                         // never below 0.4
      {0.01, 1},                              // above the threshold: untouched
  };
  for (const auto& row : rows) {
    // A new expander for each row, so that no gain is carried over from the level before.
    Expander expander(threshold, kRate);
    double out = 0;
    // Only the last output is kept, after two seconds for the gain to settle.
    for (int i = 0; i < 2 * kRate; ++i) out = expander.Process(row.level);
    EXPECT_NEAR(out / row.level, row.gain, 0.001) << row.level;
  }
}

// Above the threshold the excess is divided by the ratio: -10 dB is 10 over -20, so at 2:1 it
// comes out at -20 + 5 = -15. At -30 dB the level is below the threshold and stays. The curve is
// checked first on its own, then through the running compressor.
TEST(Dynamics, CompressorFollowsItsCurve) {
  struct {
    double levelDb;
    double thresholdDb;
    double ratio;
    double outDb;
  } rows[] = {{-10, -20, 2, -15}, {-30, -20, 2, -30}, {-2, -22, 2.5, -14}};
  for (const auto& row : rows) {
    EXPECT_DOUBLE_EQ(Compressor::Curve(row.levelDb, row.thresholdDb, row.ratio), row.outDb);
    Compressor compressor(row.thresholdDb, row.ratio, row.levelDb, kRate);
    const double level = std::pow(10.0, row.levelDb / 20);
    double out = 0;
    for (int i = 0; i < kRate; ++i) out = compressor.Process(level);
    EXPECT_NEAR(Db(out), row.outDb, 0.01) << row.levelDb;
  }
}

ExportSettings Voice(ExportAudioStyle style, double gainDb = 0, bool denoise = false) {
  ExportSettings settings;
  settings.audioStyle = style;
  settings.audioGainDb = gainDb;
  settings.denoise = denoise;
  return settings;
}

// Denoise asks for the high-pass even without a style; only with neither is it off, and the corner
// is then 0.
TEST(VoiceChainSettings, HighPassPerStyle) {
  struct {
    ExportAudioStyle style;
    bool denoise;
    double cornerHz;
    bool on;
  } rows[] = {{ExportAudioStyle::voice, false, 80, true},
              {ExportAudioStyle::cinematic, false, 60, true},
              {ExportAudioStyle::none, true, 60, true},
              {ExportAudioStyle::none, false, 0, false}};
  for (const auto& row : rows) {
    const HighPassSetting setting = VoiceChain::HighPassFor(Voice(row.style, 0, row.denoise));
    EXPECT_EQ(setting.on, row.on);
    EXPECT_EQ(setting.cornerHz, row.cornerHz);
  }
}

struct MakeupCase {
  const char* name;
  ExportAudioStyle style;
  double gainDb;
  // Noise floor, speech level and peak, as linear amplitudes; a peak of 0 sets no limit on the
  // make-up.
  VoiceLevels levels;
  // A linear factor, without the user's gain: the case with no style has a gain of 6 dB and still
  // expects 1.
  double makeup;
};
void PrintTo(const MakeupCase& c, std::ostream* out) { *out << c.name; }

class Makeup : public ::testing::TestWithParam<MakeupCase> {};

// Init alone settles the make-up, so no samples are needed. Speech at 0.5 is about -6 dB and would
// be lowered further, but the limit of 6 dB gives 0.501. The very loud peak overrides that limit:
// its room of -9 dB gives 0.355.
TEST_P(Makeup, MovesSpeechTowardTheTargetUnderTheCeiling) {
  const MakeupCase& c = GetParam();
  VoiceChain chain;
  chain.Init(Voice(c.style, c.gainDb), 2, kRate, c.levels);
  EXPECT_NEAR(chain.makeupGain(), c.makeup, 0.005);
}

INSTANTIATE_TEST_SUITE_P(
    VoiceChainSettings, Makeup,
    ::testing::Values(
        // wanted +20 clamped to +15; the peak leaves room for about +11.23 dB only.
        MakeupCase{"QuietSpeechLimitedByItsPeak", ExportAudioStyle::voice, 0, {0.00001, 0.01, 0.3}, 3.64},
        // -26 dB of speech toward -19 dB: +7 dB.
        MakeupCase{"CinematicTarget", ExportAudioStyle::cinematic, 0, {0.00001, 0.05, 0}, 2.245},
        MakeupCase{"LoudSpeechLoweredAtMost6Db", ExportAudioStyle::voice, 0, {0.00001, 0.5, 0.5}, 0.501},
        // Speech at +4 dB and a peak at +30 dB after the gain: the room is -9 dB.
        MakeupCase{"VeryLoudPeakBelowMinus6Db", ExportAudioStyle::voice, 30, {0.00001, 0.05, 1}, 0.355},
        MakeupCase{"NoStyleNoMakeup", ExportAudioStyle::none, 6, {0.00001, 0.01, 0.1}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Some samples lie above the ceiling, so exact equality also shows that neutral settings do not
// clip.
TEST(VoiceChainProcess, NeutralSettingsLeaveSamplesUntouched) {
  VoiceChain chain;
  chain.Init(ExportSettings{}, 2, kRate, VoiceLevels{});
  std::vector<float> samples = {0.95f, -1.0f, 0.25f, 0.0f, 1.0f, -0.5f};
  const std::vector<float> original = samples;
  chain.Process(samples.data(), samples.size() / 2);
  EXPECT_EQ(samples, original);
}

TEST(VoiceChainProcess, GainAloneMultipliesAndClipsAtTheCeiling) {
  VoiceChain chain;
  chain.Init(Voice(ExportAudioStyle::none, 6), 1, kRate, VoiceLevels{});
  // 6 dB is a factor of about 1.995, so 0.4 becomes 0.798 and passes, while 0.5 becomes 0.998 and
  // is clipped.
  const double g = std::pow(10.0, 6.0 / 20);
  std::vector<float> samples = {0.1f, -0.2f, 0.5f, -0.5f, 0.4f};
  const std::vector<float> original = samples;
  chain.Process(samples.data(), samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    EXPECT_NEAR(samples[i], std::clamp(original[i] * g, -VoiceChain::kCeiling, VoiceChain::kCeiling), 1e-6);
  }
  // The loop compares with kCeiling itself; this line pins its value, about -1 dB.
  EXPECT_NEAR(samples[2], 0.891, 0.001);
}

TEST(VoiceChainProcess, VoiceStyleRemovesRumbleOnEveryChannel) {
  // One chain for each tone, so that neither hears what the other left in its filters.
  VoiceChain rumble;
  VoiceChain speech;
  rumble.Init(Voice(ExportAudioStyle::voice), 2, kRate, VoiceLevels{});
  speech.Init(Voice(ExportAudioStyle::voice), 2, kRate, VoiceLevels{});
  std::vector<float> low = Sine(20, 0.05, 2 * kRate, 2);
  std::vector<float> high = Sine(1000, 0.05, 2 * kRate, 2);
  rumble.Process(low.data(), low.size() / 2);
  speech.Process(high.data(), high.size() / 2);
  for (int channel = 0; channel < 2; ++channel) {
    // Dividing by the 1000 Hz tone cancels any gain that both share. The high-pass alone gives
    // about -24 dB at 20 Hz, which leaves some margin to -20.
    EXPECT_LT(Db(SettledRms(low, 2, channel) / SettledRms(high, 2, channel)), -20) << channel;
  }
}

TEST(VoiceChainProcess, ChannelsKeepTheirOwnState) {
  VoiceChain chain;
  chain.Init(Voice(ExportAudioStyle::cinematic, 0, true), 2, kRate, VoiceLevels{});
  std::vector<float> samples = Sine(440, 0.3, kRate, 2);
  // Silences the second channel. Filter state shared between channels would leak the tone into it,
  // so its level must be exactly 0.
  for (size_t i = 1; i < samples.size(); i += 2) samples[i] = 0;
  chain.Process(samples.data(), samples.size() / 2);
  EXPECT_GT(SettledRms(samples, 2, 0), 0.1);
  EXPECT_EQ(SettledRms(samples, 2, 1), 0);
}

TEST(Loudness, PercentilesOfTheBlockLevels) {
  LoudnessProbe probe;
  probe.Init(2, kRate, HighPassSetting{});
  // Before any sound is fed, the probe answers with the default levels.
  EXPECT_EQ(probe.Levels().noiseFloor, VoiceLevels{}.noiseFloor);
  EXPECT_EQ(probe.Levels().speechLevel, VoiceLevels{}.speechLevel);
  // 100 steady blocks at 0.01, 0.02 ... 1.00, given out of order.
  for (int step = 100; step >= 1; --step) {
    // 2048 samples are 1024 stereo frames. A constant block has its own value as its level.
    const std::vector<float> block(2048, static_cast<float>(step / 100.0));
    probe.Feed(block.data(), block.size());
  }
  const VoiceLevels levels = probe.Levels();
  // Of the sorted levels 0.01 to 1.00, the noise floor is the one at index 10, counted from 0, and
  // the speech level the one at index 85. Feeding them from loud to quiet shows that the order of
  // arrival does not matter.
  EXPECT_NEAR(levels.noiseFloor, 0.11, 1e-6);
  EXPECT_NEAR(levels.speechLevel, 0.86, 1e-6);
  EXPECT_NEAR(levels.peak, 1.0, 1e-6);
}

TEST(Loudness, MeasuresThroughTheHighPassAndKeepsAFloor) {
  LoudnessProbe probe;
  probe.Init(1, kRate, HighPassSetting{80, true});
  const std::vector<float> still(4800, 0.5f);  // steady offset: nothing but infrasound
  for (int i = 0; i < 20; ++i) probe.Feed(still.data(), still.size());
  const VoiceLevels levels = probe.Levels();
  // The filtered offset decays to almost nothing, and the floor keeps the level above 0.
  EXPECT_EQ(levels.noiseFloor, 0.000001);
  EXPECT_LT(levels.speechLevel, 0.001);
  // The offset's sudden start passes the high-pass almost whole, so the peak is near 0.5, not near
  // 0.
  EXPECT_LT(levels.peak, 0.51);
}

}  // namespace
}  // namespace orvane
