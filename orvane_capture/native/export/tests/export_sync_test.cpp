/*
 * Checks that an export keeps light and tone together. Each case writes a three-second take in
 * which both begin at 2.0 s, exports it with the case's segments, then looks for the two onsets in
 * the exported file. They must lie within 5 ms of each other and near the time that the kept
 * passages give.
 */
#include <orvane_capture/native/test_support/av_onsets.h>
#include "export_media_fixture.h"

namespace orvane::export_test {
namespace {

// A take of the project's writer, dark and silent for its first `onset` seconds, then light with a
// tone: where a player sees the light it must hear the tone.
std::string MakeFlashTake(const std::string& path, int fps, double onset, double seconds) {
  TakeWriter writer;
  std::string message;
  // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
  EXPECT_TRUE(writer.Create(path, 320, 240, fps, CapturedSoundFormat{2, 48000}, message)) << message;
  EXPECT_TRUE(writer.Begin());
  FramePtr dark = CreateNv12Frame(320, 240);
  FramePtr light = CreateNv12Frame(320, 240);
  for (AVFrame* picture : {dark.get(), light.get()}) {
    std::memset(picture->data[0], picture == light.get() ? 235 : 16, picture->linesize[0] * 240);
    // Neutral chroma, so the two pictures differ in brightness alone.
    std::memset(picture->data[1], 128, picture->linesize[1] * 120);
  }
  const int frames = static_cast<int>(std::lround(seconds * fps));
  // With an onset of 2.0 s at 60 fps, picture 120 is the first light one.
  for (int i = 0; i < frames; ++i) EXPECT_TRUE(writer.WriteVideoFrame(i < onset * fps ? *dark : *light, i));
  // Interleaved stereo, zeroed and so silent until the loop below writes the tone from sample pair
  // 96000 on.
  std::vector<float> sound(static_cast<size_t>(seconds * 48000) * 2);
  for (size_t i = static_cast<size_t>(onset * 48000); i < sound.size() / 2; ++i) {
    sound[2 * i] = sound[2 * i + 1] = 0.8f * static_cast<float>(std::sin(i * 2 * M_PI * 440 / 48000));
  }
  writer.WriteAudioSamples(sound.data(), static_cast<int>(sound.size() / 2), 0.0);
  EXPECT_TRUE(writer.Finish(seconds));
  return path;
}

struct SyncCase {
  const char* name;
  int fps;
  // Left empty, the whole take is kept.
  std::vector<ExportSegment> segments;
  double expected_onset;  // in the export
};

void PrintTo(const SyncCase& c, std::ostream* out) { *out << c.name; }

class ExportSync : public ExportMediaTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(ExportSync, PictureAndSoundStayTogetherThroughTheCuts) {
  const SyncCase& c = GetParam();
  const std::string take = MakeFlashTake(In("flash.mp4"), c.fps, 2.0, 3.0);
  const Onsets in_take = FindOnsets(take);
  // Measured before the export, so that an offset already in the take is not blamed on the cuts.
  EXPECT_NEAR(in_take.sound, in_take.picture, 0.005) << "in the take";

  ExportSettings settings;
  settings.resolution = ExportResolution::hd720;  // re-encoded, not copied
  settings.segments = c.segments;
  settings.outputPath = In("export.mp4");
  const Outcome outcome = Export(take, settings);
  ASSERT_TRUE(outcome.ok) << outcome.message;
  const Onsets exported = FindOnsets(outcome.file.videoPath);
  ASSERT_GE(exported.picture, 0);
  ASSERT_GE(exported.sound, 0);
  EXPECT_NEAR(exported.sound, exported.picture, 0.005);
  // One and a half frame periods: 25 ms at 60 fps, 50 ms at 30.
  EXPECT_NEAR(exported.picture, c.expected_onset, 1.5 / c.fps);
}

INSTANTIATE_TEST_SUITE_P(
    Takes, ExportSync,
    ::testing::Values(SyncCase{"whole_take_60", 60, {}, 2.0}, SyncCase{"whole_take_30", 30, {}, 2.0},
                      // 30 + 18 + 24 pictures come first.
                      SyncCase{"after_two_cuts", 60, {{0.0, 0.5}, {1.0, 1.3}, {1.6, 3.0}}, 1.2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::export_test
