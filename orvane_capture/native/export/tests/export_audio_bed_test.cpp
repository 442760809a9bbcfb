/*
 * Checks two pieces of an export's sound: the gain of the music bed over time, and how the passage
 * cutter lays decoded blocks onto a passage. Both are driven by tables of cases, each with its
 * result worked out by hand. The gain cases ask a bed that has decoded nothing, while a cutter
 * case feeds its blocks in turn to one cutter, since each placement depends on those before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

#include <orvane_capture/native/export/music_bed.h>
#include <orvane_capture/native/export/passage_sound_cutter.h>

namespace orvane {
namespace {

// The expected shape of a fade, for r from 0 to 1: it starts at 0, passes 0.5 half way and ends at
// 1.
double RaisedCosine(double r) { return 0.5 - 0.5 * std::cos(std::numbers::pi * r); }

// The path leads nowhere on purpose: the gain depends on the settings and the length alone, and
// the missing-file test needs a file that cannot be opened.
ExportMusic Music(double volume, double fadeIn, double fadeOut) {
  ExportMusic music;
  music.musicPath = "/nowhere/music.m4a";
  music.musicVolume = volume;
  music.musicFadeIn = fadeIn;
  music.musicFadeOut = fadeOut;
  return music;
}

struct GainCase {
  const char* name;
  std::optional<ExportMusic> music;
  double keptSeconds;
  // Seconds from the start of the export; one case lies past its end and expects silence.
  double at;
  double gain;
};
void PrintTo(const GainCase& c, std::ostream* out) { *out << c.name; }

class BedGain : public ::testing::TestWithParam<GainCase> {};

// With volume 0.5 and fades cut to 10/3 seconds, the time 10/6 is half way in: 0.5 * 0.5 = 0.25.
// In the 0.3-second export both fades last 0.25 seconds, so at 0.1 the fade-in stands at 0.1 /
// 0.25 = 0.4 and the fade-out at 0.2 / 0.25 = 0.8.
TEST_P(BedGain, VolumeAndFades) {
  const GainCase& c = GetParam();
  EXPECT_NEAR(MusicBed(c.music, c.keptSeconds).GainAt(c.at), c.gain, 1e-9);
}

// A 10-second export cuts 5-second fades to a third of it, 3.33 seconds; a 0.6-second one to 0.25.
INSTANTIATE_TEST_SUITE_P(
    MusicBed, BedGain,
    ::testing::Values(GainCase{"NoMusic", std::nullopt, 10, 5, 0}, GainCase{"SilentVolume", Music(0, 0, 0), 10, 5, 0},
                      GainCase{"VolumeClampedToOne", Music(1.5, 0, 0), 10, 5, 1},
                      GainCase{"NegativeVolumeIsSilent", Music(-0.5, 0, 0), 10, 5, 0},
                      GainCase{"NoFadesFullAtTheStart", Music(0.25, 0, 0), 10, 0, 0.25},
                      GainCase{"NoFadesFullAtTheEnd", Music(0.25, -1, -1), 10, 10, 0.25},
                      GainCase{"FadeInStartsSilent", Music(0.5, 5, 5), 10, 0, 0},
                      GainCase{"FadeInHalfWayOfItsCap", Music(0.5, 5, 5), 10, 10.0 / 6, 0.25},
                      GainCase{"FadeInDoneAtItsCap", Music(0.5, 5, 5), 10, 10.0 / 3, 0.5},
                      GainCase{"FadeOutHalfWayOfItsCap", Music(0.5, 5, 5), 10, 10 - 10.0 / 6, 0.25},
                      GainCase{"FadeOutEndsSilent", Music(0.5, 5, 5), 10, 10, 0},
                      GainCase{"FadeOutPastTheEnd", Music(0.5, 5, 5), 10, 11, 0},
                      GainCase{"DefaultFadesQuarterPoint", Music(1, 0.8, 1.5), 10, 0.2, RaisedCosine(0.2 / 0.8)},
                      GainCase{"ShortExportFadeInCap", Music(1, 0.8, 1.5), 0.6, 0.125, 0.5},
                      GainCase{"ShortExportMiddle", Music(1, 0.8, 1.5), 0.6, 0.3, 1},
                      GainCase{"ShortExportFadeOutCap", Music(1, 0.8, 1.5), 0.6, 0.475, 0.5},
                      // Both fades at once on an export shorter than them: their product.
                      GainCase{"OverlappingFades", Music(1, 0.8, 0.8), 0.3, 0.1,
                               RaisedCosine(0.4) * RaisedCosine(0.8)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MusicBedFile, MissingFileGivesAnEmptyBedThatAddsNothing) {
  MusicBed bed(Music(1, 0, 0), 1);
  EXPECT_FALSE(bed.Decode(2, 48000));
  EXPECT_TRUE(bed.empty());
  std::vector<float> samples(20, 0.5f);
  // Ten stereo frames fill the 20 samples. Adding from an empty bed must leave them exactly as
  // they were, so a failed decode costs the music and not the sound beneath it.
  bed.AddTo(samples.data(), 10, 0);
  EXPECT_EQ(samples, std::vector<float>(20, 0.5f));
}

struct Block {
  double time;
  int frames;
  // What the cutter should answer: frames of silence to put before the block, frames to drop from
  // its front, and frames to use after those.
  BlockPlacement placement;
};

struct CutCase {
  const char* name;
  double start;
  int64_t frames;
  std::vector<Block> blocks;
  // Frames of the passage still unfilled after the last block; silence counts as filled, skipped
  // frames do not.
  int64_t remaining;
};
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class Cutter : public ::testing::TestWithParam<CutCase> {};

// In the gap case, 5.05 s is frame 2400 of the passage and 1024 are filled, so 1376 frames of
// silence come first and 4800 - 1024 - 1376 - 1024 = 1376 remain. In the overlap case, 5.01 s is
// frame 480, so 1024 - 480 = 544 frames are skipped and 480 used. The jitter of 0.0004 s is about
// 19 frames and is ignored.
TEST_P(Cutter, PlacesBlocksOnThePassage) {
  const CutCase& c = GetParam();
  PassageSoundCutter cutter(c.start, c.frames, 48000);
  for (size_t i = 0; i < c.blocks.size(); ++i) {
    const Block& block = c.blocks[i];
    const BlockPlacement placed = cutter.Place(block.time, block.frames);
    EXPECT_EQ(placed.silence, block.placement.silence) << "block " << i;
    EXPECT_EQ(placed.skip, block.placement.skip) << "block " << i;
    EXPECT_EQ(placed.take, block.placement.take) << "block " << i;
  }
  EXPECT_EQ(cutter.remaining(), c.remaining);
  // A passage of no frames is full from the start.
  EXPECT_EQ(cutter.full(), c.remaining == 0);
}

// Blocks of 1024 frames at 48,000 Hz; a passage starting at 5 s.
INSTANTIATE_TEST_SUITE_P(
    PassageSound, Cutter,
    ::testing::Values(
        CutCase{"BlockOnTheStart", 5, 4800, {{5, 1024, {0, 0, 1024}}}, 3776},
        CutCase{"SoundBeforeTheStartIsCutAtTheSample",
                5,
                4800,
                {{4.99, 1024, {0, 480, 544}}, {5 + 544 / 48000.0, 1024, {0, 0, 1024}}},
                4800 - 1568},
        CutCase{"BlockWhollyBeforeTheStartIsDropped", 5, 4800, {{4.9, 1024, {0, 0, 0}}, {5, 1024, {0, 0, 1024}}}, 3776},
        CutCase{"LateFirstBlockStartsWithSilence", 5, 4800, {{5.01, 1024, {480, 0, 1024}}}, 4800 - 1504},
        CutCase{"JitterUnderAMillisecondIsNoGap",
                5,
                4800,
                {{5, 1024, {0, 0, 1024}}, {5 + 1024 / 48000.0 + 0.0004, 1024, {0, 0, 1024}}},
                2752},
        CutCase{"GapInTheSoundBecomesSilence", 5, 4800, {{5, 1024, {0, 0, 1024}}, {5.05, 1024, {1376, 0, 1024}}}, 1376},
        CutCase{"OverlapIsNotPlayedTwice", 5, 4800, {{5, 1024, {0, 0, 1024}}, {5.01, 1024, {0, 544, 480}}}, 3296},
        CutCase{"SoundPastThePictureIsCut",
                5,
                1500,
                {{5, 1024, {0, 0, 1024}}, {5 + 1024 / 48000.0, 1024, {0, 0, 476}}, {5.1, 1024, {0, 0, 0}}},
                0},
        CutCase{"BlockPastTheEndFillsWithSilence", 5, 1500, {{5, 1024, {0, 0, 1024}}, {5.2, 1024, {476, 0, 0}}}, 0},
        CutCase{"EmptyPassageTakesNothing", 5, 0, {{5, 1024, {0, 0, 0}}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane
