#include <gtest/gtest.h>

#include <algorithm>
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
using media_test::FfprobeStreamSpan;
using media_test::GstreamerStreamEnds;

constexpr int kFps = 30;

// Takes of the project's own writer, with sound, in a takes folder of the test's own.
class TakeRewriteTest : public testing::TakesFolderTest {
 protected:
  // `seconds` of changing pictures and a tone; `cut` leaves the file as a crash at that moment
  // would, its last fragment written only in part.
  std::string WriteTake(const std::string& name, double seconds, bool cut) {
    const auto frames = std::lround(seconds * kFps);
    return WriteTake(name, {{0, frames - 1}}, frames, cut);
  }
  // Of the take's `frames`, only the runs `written` reach the encoder, as when it falls behind; the
  // pictures change every frame so that it reorders them.
  std::string WriteTake(const std::string& name, const std::vector<std::pair<int64_t, int64_t>>& written,
                        int64_t frames, bool cut) {
    const std::string path = takes_ + "/" + name;
    TakeWriter writer;
    std::string message;
    EXPECT_TRUE(writer.Create(path, 320, 240, kFps, CapturedSoundFormat{2, 48000}, message)) << message;
    EXPECT_TRUE(writer.Begin());
    FramePtr picture = CreateNv12Frame(320, 240);
    std::vector<float> tone(1600 * 2);
    for (int64_t i = 0; i < frames; ++i) {
      const bool given = std::any_of(written.begin(), written.end(),
                                     [i](const auto& run) { return i >= run.first && i <= run.second; });
      for (int y = 0; y < 240; ++y) {
        memset(picture->data[0] + y * picture->linesize[0], (y * (1 + i % 5) + 3 * i) & 0xff, 320);
      }
      if (given) {
        EXPECT_TRUE(writer.WriteVideoFrame(*picture, i));
      }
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

// Every reader gives the take one length, its pictures', within a frame, and ends its sound with its
// picture within one frame of sound: ffprobe's container and streams, GStreamer's discoverer and
// its demuxer's streams.
void ExpectOneLengthInEveryReader(const std::string& path, double seconds) {
  SCOPED_TRACE(path);
  constexpr double kFrame = 1.0 / kFps;
  constexpr double kSoundFrame = 1024.0 / 48000;
  const auto pictures = FfprobeStreamSpan(path, "v:0");
  const auto sound = FfprobeStreamSpan(path, "a:0");
  const auto gstreamer = GstreamerStreamEnds(path);
  ASSERT_TRUE(pictures && sound && gstreamer);
  // The file's time line starts where the picture's first decoding time is.
  EXPECT_NEAR(pictures->length(), seconds, kFrame) << "ffprobe's picture";
  EXPECT_NEAR(FfprobeSeconds(path), pictures->end, kFrame) << "ffprobe's container";
  EXPECT_NEAR(DiscovererSeconds(path), pictures->end, kFrame) << "the discoverer";
  EXPECT_NEAR(gstreamer->video, pictures->end, kFrame) << "GStreamer's picture";
  EXPECT_NEAR(sound->end, pictures->end, kSoundFrame) << "ffprobe's sound against its picture";
  EXPECT_NEAR(gstreamer->audio, gstreamer->video, kSoundFrame) << "GStreamer's sound against its picture";
}

struct LeftOutCase {
  const char* name;
  std::vector<std::pair<int64_t, int64_t>> written;  // runs of frames the encoder takes
  int64_t frames;                                    // the take's length in frames
};
void PrintTo(const LeftOutCase& c, std::ostream* out) { *out << c.name; }

class FramesLeftOut : public TakeRewriteTest, public ::testing::WithParamInterface<LeftOutCase> {};

// Frames a late encoder left out make no reader see another length: not in a finished take, in
// fragments or once rewritten, nor in what a crash leaves and recovery rewrites.
TEST_P(FramesLeftOut, EveryReaderGivesTheTakeOneLength) {
  const LeftOutCase& c = GetParam();
  const double seconds = static_cast<double>(c.frames) / kFps;
  const std::string finished = WriteTake("finished.mp4", c.written, c.frames, false);
  ASSERT_EQ(ReadTakeLayout(finished), TakeLayout::kFinishedFragments);
  ExpectOneLengthInEveryReader(finished, seconds);
  ASSERT_EQ(RewriteWithIndexFirst(finished), TakeRewrite::kRewritten);
  ExpectOneLengthInEveryReader(finished, seconds);

  const std::string cut = WriteTake("cut.mp4", c.written, c.frames, true);
  AddJournalEntry(cut, ReplaceExtension(cut, ".orvane.json"));
  const auto salvaged = RecoverPendingTakes();
  ASSERT_EQ(salvaged.size(), 1u);
  ASSERT_EQ(ReadTakeLayout(cut), TakeLayout::kPlain);
  ExpectOneLengthInEveryReader(cut, salvaged[0].durationSeconds);
}

INSTANTIATE_TEST_SUITE_P(
    Takes, FramesLeftOut,
    ::testing::Values(LeftOutCase{"None", {{0, 149}}, 150},
                      LeftOutCase{"InTheMiddle", {{0, 40}, {47, 90}, {100, 149}}, 150},
                      LeftOutCase{"EveryOther", {{0, 20}, {22, 22}, {24, 24}, {26, 26}, {28, 28}, {30, 30}, {32, 32},
                                                 {34, 34}, {36, 36}, {38, 38}, {40, 90}, {95, 95}, {99, 99},
                                                 {103, 103}, {107, 107}, {111, 111}, {115, 149}}, 150},
                      LeftOutCase{"JustBeforeTheEnd", {{0, 130}, {134, 134}, {138, 138}, {142, 143}, {147, 149}}, 150}),
    [](const auto& info) { return std::string(info.param.name); });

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
