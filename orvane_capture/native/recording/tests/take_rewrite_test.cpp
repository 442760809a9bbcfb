#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include <orvane_capture/native/capture/gpu_device.h>
#include <orvane_capture/native/foundation/json_value.h>
#include <orvane_capture/native/foundation/paths.h>
#include <orvane_capture/native/test_support/player_durations.h>
#include <orvane_capture/native/recording/take_journal.h>
#include <orvane_capture/native/recording/take_rewrite.h>
#include <orvane_capture/native/recording/take_writer.h>
#include "takes_folder_fixture.h"

namespace orvane {
namespace {

using media_test::DecodedVideoFrames;
using media_test::DiscovererSeconds;
using media_test::FfprobeSeconds;

constexpr int kFps = 30;

// Takes of the project's own writer, with sound, in a takes folder of the test's own.
class TakeRewriteTest : public testing::TakesFolderTest {
 protected:
  // `seconds` of changing pictures and a tone; `cut` leaves the file as a crash at that moment
  // would, its last fragment written only in part.
  std::string WriteTake(const std::string& name, double seconds, bool cut) {
    const std::string path = takes_ + "/" + name;
    TakeWriter writer;
    std::string message;
    EXPECT_TRUE(writer.Create(path, 320, 240, kFps, CapturedSoundFormat{2, 48000}, message)) << message;
    EXPECT_TRUE(writer.Begin());
    FramePtr picture = CreateNv12Frame(320, 240);
    std::vector<float> tone(1600 * 2);
    const auto frames = std::lround(seconds * kFps);
    for (int64_t i = 0; i < frames; ++i) {
      for (int y = 0; y < 240; ++y) memset(picture->data[0] + y * picture->linesize[0], (y + 3 * i) & 0xff, 320);
      EXPECT_TRUE(writer.WriteVideoFrame(*picture, i));
      for (size_t j = 0; j < tone.size(); ++j) tone[j] = 0.3f * std::sin((i * 1600 + j / 2) * 2 * M_PI * 440 / 48000);
      writer.WriteAudioSamples(tone.data(), 1600, static_cast<double>(i) / kFps);
    }
    if (cut) {
      const auto size = std::filesystem::file_size(path);
      std::filesystem::copy_file(path, path + ".left");
      std::filesystem::resize_file(path + ".left", size - 5000);
    }
    EXPECT_TRUE(writer.Finish(static_cast<double>(frames) / kFps));
    if (cut) std::filesystem::rename(path + ".left", path);
    return path;
  }
};

// ffprobe and GStreamer read the same length, within a frame.
void ExpectPlayersAgree(const std::string& path, double expected) {
  const double ffprobe = FfprobeSeconds(path);
  const double discoverer = DiscovererSeconds(path);
  EXPECT_GT(ffprobe, 0);
  EXPECT_NEAR(discoverer, ffprobe, 1.0 / kFps) << path;
  EXPECT_NEAR(ffprobe, expected, 1.0 / kFps + 0.1) << "the encoder's reordering delay at most";
}

TEST_F(TakeRewriteTest, AFinishedTakeGetsItsIndexFirstWithEveryPicture) {
  const std::string take = WriteTake("finished.mp4", 6.1, false);
  ASSERT_EQ(ReadTakeLayout(take), TakeLayout::kFinishedFragments);
  const long long before = DecodedVideoFrames(take);
  ASSERT_EQ(before, std::lround(6.1 * kFps));

  EXPECT_EQ(RewriteWithIndexFirst(take), TakeRewrite::kRewritten);
  EXPECT_EQ(ReadTakeLayout(take), TakeLayout::kPlain);
  EXPECT_EQ(DecodedVideoFrames(take), before);
  ExpectPlayersAgree(take, 6.1);
  EXPECT_FALSE(std::filesystem::exists(take + ".partiel.mp4"));
  // Done once: a plain take is left as it is.
  EXPECT_EQ(RewriteWithIndexFirst(take), TakeRewrite::kNotFragmented);
}

TEST_F(TakeRewriteTest, ASalvagedTakeGetsItsIndexFirstWithItsWholePictures) {
  const std::string take = WriteTake("cut.mp4", 8.7, true);
  ASSERT_EQ(ReadTakeLayout(take), TakeLayout::kCutFragments);
  AddJournalEntry(take, ReplaceExtension(take, ".orvane.json"));

  const auto salvaged = RecoverPendingTakes();
  ASSERT_EQ(salvaged.size(), 1u);
  EXPECT_EQ(ReadTakeLayout(take), TakeLayout::kPlain);
  EXPECT_EQ(DecodedVideoFrames(take), salvaged[0].frameCount);
  EXPECT_GT(salvaged[0].durationSeconds, 7.0);
  ExpectPlayersAgree(take, salvaged[0].durationSeconds);
}

TEST_F(TakeRewriteTest, WhatIsNotATakeInFragmentsIsLeftAlone) {
  const std::string text = takes_ + "/notes.mp4";
  std::ofstream(text) << "not a video";
  EXPECT_EQ(ReadTakeLayout(text), TakeLayout::kUnknown);
  EXPECT_EQ(RewriteWithIndexFirst(text), TakeRewrite::kNotFragmented);
  EXPECT_EQ(ReadTextFile(text), "not a video");
  EXPECT_EQ(RewriteWithIndexFirst(takes_ + "/missing.mp4"), TakeRewrite::kNotFragmented);
}

}  // namespace
}  // namespace orvane
