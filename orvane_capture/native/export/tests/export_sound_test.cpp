// The sound of an export, whichever sound pass the build holds.
#include "export_media_fixture.h"

namespace orvane::export_test {
namespace {

using ExportSound = ExportMediaTest;

TEST_F(ExportSound, SoundAndPictureEndTogetherAfterFiveCuts) {
  const std::string take = MakeWriterTake("take.mp4", 320, 180, 60, 8);
  ExportSettings settings;
  settings.segments = {{0.2, 1.13}, {1.5, 2.01}, {2.9, 3.333}, {4.05, 5.5}, {6.01, 6.7}, {7.2, 7.9}};
  settings.outputPath = In("cuts.mp4");

  const Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const FileFacts facts = Probe(In("cuts.mp4"));
  ASSERT_TRUE(facts.video.present);
  ASSERT_TRUE(facts.audio.present);
  EXPECT_EQ(facts.audio.channels, 2);
  EXPECT_EQ(facts.audio.sampleRate, 48000);
  EXPECT_NEAR(facts.audio.end, facts.video.end, 1 / 60.0);
}

TEST_F(ExportSound, NoSoundAskedWritesNoTrack) {
  const std::string take = MakeTake("take.mp4", "320x180", "30", 1, true);
  ExportSettings settings;
  settings.includeAudio = false;
  const Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const FileFacts facts = Probe(outcome.file.videoPath);
  EXPECT_TRUE(facts.video.present);
  EXPECT_FALSE(facts.audio.present);
}

}  // namespace
}  // namespace orvane::export_test
