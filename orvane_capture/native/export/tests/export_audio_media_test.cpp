#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <orvane_capture/native/export/export_sound_pass.h>
#include <orvane_capture/native/export/sound_decoder.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr int kRate = 48000;

// A rising tone, so that every instant of the take's sound is its own: a passage laid one sample
// off no longer matches the take.
constexpr char kSweep[] = "0.3*sin(2*PI*(200*t+20*t*t))";

// What the pass wrote.
struct Track {
  bool ok = false;
  std::string message;
  std::vector<float> samples;  // channel 0, back to -1..1
  int channels = 0;
  bool contiguous = true;  // each block starts where the last one ended
  std::vector<double> progress;
};

// Clips made with the ffmpeg command line when a case first needs them, in a folder of this run.
class SoundPass : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new fs::path(fs::temp_directory_path() / ("orvane-export-sound-" + std::to_string(getpid())));
    fs::create_directories(*folder_);
    setenv("XDG_DATA_HOME", folder_->c_str(), 1);
    std::ofstream(*folder_ / "notes.txt") << "not a media file\n";
  }
  static void TearDownTestSuite() {
    fs::remove_all(*folder_);
    delete folder_;
    folder_ = nullptr;
    reference_.clear();
  }

  // The clip's path, made first when it is one of the clips below.
  static std::string Path(const std::string& name) {
    const std::string picture = "-f lavfi -i color=size=64x64:rate=10:duration=12 ";
    const std::map<std::string, std::string> clips = {
        // Sound for 10 of its 12 seconds of picture.
        {"take.mp4", picture + "-f lavfi -i 'aevalsrc=" + kSweep + "|" + kSweep + ":s=48000:d=10'"},
        {"mute.mp4", picture},
        {"quiet.mp4", picture + "-f lavfi -t 12 -i anullsrc=r=48000:cl=stereo"},
        // 2 s of 330 Hz at 44.1 kHz in one channel: the bed is resampled and spread to two.
        {"music.m4a", "-f lavfi -i 'aevalsrc=0.5*sin(2*PI*330*t):s=44100:d=2'"},
        // 6 s whose loudness steps up every second: 0.1, 0.2 ... 0.6.
        {"steps.m4a", "-f lavfi -i 'aevalsrc=0.1*(1+floor(t))*sin(2*PI*330*t):s=44100:d=6'"},
    };
    const std::string path = (*folder_ / name).string();
    const auto clip = clips.find(name);
    if (clip != clips.end() && !fs::exists(path)) {
      const std::string command = "ffmpeg -nostdin -v error -y " + clip->second +
                                  " -c:v libx264 -preset ultrafast -c:a aac -b:a 256k '" + path + "'";
      if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
    }
    return path;
  }

  // Channel 0 of the take's whole sound, read straight through from its start.
  static const std::vector<float>& Reference() {
    if (reference_.empty()) reference_ = DecodeWhole(Path("take.mp4"));
    return reference_;
  }

  // Channel 0 of a file's whole sound, read straight through.
  static std::vector<float> DecodeWhole(const std::string& path) {
    std::vector<float> samples;
    const auto decoder = SoundDecoder::Open(path);
    if (!decoder || !decoder->SetFloatAudioOutput(2, kRate)) return samples;
    SoundBlock block;
    while (decoder->Next(block)) {
      for (int i = 0; i < block.frames; ++i) samples.push_back(block.samples[static_cast<size_t>(i) * 2]);
    }
    return samples;
  }

  static SoundPassPlan Plan(const std::string& take, bool hasSound, std::vector<SoundPassage> passages) {
    SoundPassPlan plan;
    plan.takePath = Path(take);
    plan.takeHasSound = hasSound;
    plan.passages = std::move(passages);
    for (const SoundPassage& passage : plan.passages) plan.keptSeconds += passage.pictureSeconds;
    return plan;
  }

  // Music at full volume, with fades of `fade` seconds.
  static ExportSettings WithMusic(const std::string& file, double fade = 0) {
    ExportSettings settings;
    settings.music.emplace();
    settings.music->musicPath = Path(file);
    settings.music->musicVolume = 1;
    settings.music->musicFadeIn = fade;
    settings.music->musicFadeOut = fade;
    return settings;
  }

  static Track Run(
      const ExportSettings& settings, SoundPassPlan plan, std::function<bool()> cancelled = [] { return false; },
      std::function<bool()> accept = [] { return true; }) {
    Track track;
    track.channels = plan.channels;
    const ExportSoundPass pass(settings, plan, std::move(cancelled));
    VoiceLevels levels;
    int64_t next = 0;
    const auto write = [&](const int16_t* samples, int frames, int64_t time) {
      if (!accept()) return false;
      track.contiguous = track.contiguous && time == next;
      next = (static_cast<int64_t>(track.samples.size()) + frames) * 10'000'000 / kRate;
      for (int i = 0; i < frames; ++i)
        track.samples.push_back(samples[static_cast<size_t>(i) * plan.channels] / 32767.0f);
      return true;
    };
    track.ok = pass.Run(
        levels, write, [&](double x) { track.progress.push_back(x); }, track.message);
    return track;
  }

  static double Peak(const std::vector<float>& samples, double from, double to) {
    double peak = 0;
    const auto first = static_cast<size_t>(std::max(from, 0.0) * kRate);
    const auto last = std::min(samples.size(), static_cast<size_t>(to * kRate));
    for (size_t i = first; i < last; ++i) peak = std::max(peak, double{std::abs(samples[i])});
    return peak;
  }

  static fs::path* folder_;
  static std::vector<float> reference_;
};
fs::path* SoundPass::folder_ = nullptr;
std::vector<float> SoundPass::reference_;

// Pictures at 60 fps: the frames whose time lies in [a - 0.001, b], one frame each.
double Picture(int frames) { return frames / 60.0; }

struct CutCase {
  const char* name;
  double gainDb;
  std::vector<SoundPassage> passages;
};
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class CutSound : public SoundPass, public ::testing::WithParamInterface<CutCase> {};

TEST_P(CutSound, EachPassageIsTheTakesSoundAtItsPlaceForItsPictureLength) {
  const CutCase& c = GetParam();
  ExportSettings settings;
  settings.audioGainDb = c.gainDb;
  const Track track = Run(settings, Plan("take.mp4", true, c.passages));
  ASSERT_TRUE(track.ok) << track.message;
  EXPECT_TRUE(track.contiguous);

  const double gain = std::pow(10.0, c.gainDb / 20);
  const double ceiling = c.gainDb == 0 ? 1.0 : std::pow(10.0, -0.05);
  double pictures = 0;
  int64_t first = 0;
  for (const SoundPassage& passage : c.passages) {
    pictures += passage.pictureSeconds;
    const int64_t end = std::llround(pictures * kRate);
    double worst = 0;
    for (int64_t i = first; i < end && i < static_cast<int64_t>(track.samples.size()); ++i) {
      const auto at = static_cast<size_t>(std::llround(passage.start * kRate) + (i - first));
      // Past the end of the take's sound the picture goes on in silence.
      const double expected = at < Reference().size() ? std::clamp(Reference()[at] * gain, -ceiling, ceiling) : 0;
      worst = std::max(worst, std::abs(track.samples[static_cast<size_t>(i)] - expected));
    }
    // A sample's worth of shift would be 0.3 x 2 pi x 600 / 48000, about 0.024, off.
    EXPECT_LT(worst, 0.002) << "passage at " << passage.start;
    first = end;
  }
  // Sound and picture end together, to the sample.
  EXPECT_EQ(static_cast<int64_t>(track.samples.size()), std::llround(pictures * kRate));
  ASSERT_FALSE(track.progress.empty());
  EXPECT_GE(track.progress.front(), 0.9);
  EXPECT_EQ(track.progress.back(), 1.0);
}

INSTANTIATE_TEST_SUITE_P(SoundPass, CutSound,
                         ::testing::Values(
                             // [0, 2] and [5, 6] at 60 fps: 121 and 61 pictures.
                             CutCase{"TwoPassages", 0, {{0, Picture(121)}, {5, Picture(61)}}},
                             CutCase{"FiveCutsMidBlock",
                                     0,
                                     {{0.3, Picture(31)},
                                      {1.27, Picture(45)},
                                      {4.013, Picture(7)},
                                      {2.5, Picture(90)},
                                      {7.77, Picture(20)},
                                      {6.1, Picture(33)}}},
                             CutCase{"PictureOutlastingTheSound", 0, {{9.5, Picture(61)}}},
                             CutCase{"GainWithoutStyleClipsAtTheCeiling", 12, {{1, Picture(61)}, {3, Picture(30)}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundPass, MeasuresTheKeptVoice) {
  const ExportSoundPass pass(ExportSettings{}, Plan("take.mp4", true, {{1, 2}, {6, 2}}), [] { return false; });
  VoiceLevels levels;
  ASSERT_TRUE(pass.MeasureVoice(levels));
  // A steady tone of amplitude 0.3: every block has its RMS.
  EXPECT_NEAR(levels.speechLevel, 0.3 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(levels.noiseFloor, 0.3 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(levels.peak, 0.3, 0.015);
}

TEST_F(SoundPass, VoiceStyleKeepsTheSoundUnderTheCeiling) {
  ExportSettings settings;
  settings.audioStyle = ExportAudioStyle::cinematic;
  settings.denoise = true;
  settings.audioGainDb = 10;
  const Track track = Run(settings, Plan("take.mp4", true, {{0, 3}}));
  ASSERT_TRUE(track.ok) << track.message;
  EXPECT_LE(Peak(track.samples, 0, 3), std::pow(10.0, -0.05) + 1e-4);
  EXPECT_GT(Peak(track.samples, 1, 3), 0.1);
}

TEST_F(SoundPass, MusicAloneLastsThePicturesAndLoops) {
  for (const bool loop : {true, false}) {
    ExportSettings settings = WithMusic("music.m4a");
    settings.music->musicLoop = loop;
    const Track track =
        Run(settings, Plan("mute.mp4", false, {{0, Picture(121)}, {5, Picture(61)}, {8, Picture(121)}}));
    ASSERT_TRUE(track.ok) << track.message;
    EXPECT_TRUE(track.contiguous);
    EXPECT_EQ(track.samples.size(), 303u * kRate / 60);
    EXPECT_NEAR(Peak(track.samples, 0.5, 1.5), 0.5, 0.02);
    if (loop) {
      // 2 s of music under 5 s: two and a half laps.
      EXPECT_NEAR(Peak(track.samples, 2.5, 3.5), 0.5, 0.02);
      EXPECT_NEAR(Peak(track.samples, 4.5, 5.0), 0.5, 0.02);
    } else {
      EXPECT_LT(Peak(track.samples, 2.1, 5.05), 0.001);
    }
  }
}

TEST_F(SoundPass, MusicTrimsAndFades) {
  ExportSettings settings = WithMusic("steps.m4a", 0.5);
  settings.music->musicTrimStart = 2.5;
  settings.music->musicTrimEnd = 3.5;  // the bed: 0.3 then 0.4, a lap of about one second
  const Track track = Run(settings, Plan("mute.mp4", false, {{0, 4}}));
  ASSERT_TRUE(track.ok) << track.message;
  EXPECT_LT(Peak(track.samples, 0, 0.02), 0.01);  // fading in
  EXPECT_NEAR(Peak(track.samples, 0.6, 0.9), 0.4, 0.02);
  EXPECT_NEAR(Peak(track.samples, 1.2, 1.4), 0.3, 0.02);  // the second lap starts again at 2.5 s
  // Nothing of the music after the end trim: no 0.5.
  EXPECT_LT(Peak(track.samples, 0, 4), 0.42);
  EXPECT_LT(Peak(track.samples, 3.98, 4), 0.01);  // faded out
}

TEST_F(SoundPass, MusicPlaysOnAcrossTheCuts) {
  const Track track = Run(WithMusic("music.m4a"), Plan("quiet.mp4", true, {{0.5, 0.7}, {6, 0.6}}));
  ASSERT_TRUE(track.ok) << track.message;
  // A 330 Hz tone of 0.5 moves at most 0.5 x 2 pi x 330 / 48000 (about 0.0216) from sample to sample.
  double steepest = 0;
  for (size_t i = static_cast<size_t>(0.65 * kRate); i < static_cast<size_t>(0.75 * kRate); ++i) {
    steepest = std::max(steepest, double{std::abs(track.samples[i + 1] - track.samples[i])});
  }
  EXPECT_LT(steepest, 0.025);
  EXPECT_NEAR(Peak(track.samples, 0.6, 0.8), 0.5, 0.02);
}

TEST_F(SoundPass, MissingMusicLeavesTheTakesSoundAlone) {
  const Track track = Run(WithMusic("gone.m4a"), Plan("take.mp4", true, {{2, 1}}));
  ASSERT_TRUE(track.ok) << track.message;
  ASSERT_EQ(track.samples.size(), static_cast<size_t>(kRate));
  double worst = 0;
  for (size_t i = 0; i < track.samples.size(); ++i)
    worst = std::max(worst, double{std::abs(track.samples[i] - Reference()[2 * kRate + i])});
  EXPECT_LT(worst, 0.002);
  std::ifstream log(*folder_ / "Orvane" / "diagnostics.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("export: music unreadable, exporting without it"), std::string::npos);
}

struct FailureCase {
  const char* name;
  const char* take;
  bool cancel;
  bool refuse;
  const char* message;
};
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class SoundFailure : public SoundPass, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SoundFailure, FailsWithItsMessage) {
  const FailureCase& c = GetParam();
  int reads = 0;
  const Track track = Run(
      ExportSettings{}, Plan(c.take, true, {{0, 1}, {3, 1}}), [&] { return c.cancel && ++reads > 5; },
      [&] { return !c.refuse; });
  EXPECT_FALSE(track.ok);
  EXPECT_EQ(track.message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    SoundPass, SoundFailure,
    ::testing::Values(
        FailureCase{"NotAMediaFile", "notes.txt", false, false, "La piste audio ne peut plus être lue."},
        FailureCase{"MissingTake", "gone.mp4", false, false, "La piste audio ne peut plus être lue."},
        FailureCase{"NoSoundStream", "mute.mp4", false, false, "Ce format audio ne peut pas être décodé ici."},
        FailureCase{"WriterRefuses", "take.mp4", false, true, "Le son de l'export n'a pas pu être écrit."},
        FailureCase{"CancelledMidway", "take.mp4", true, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SoundPass, CancelledMeasurementKeepsTheLevels) {
  const ExportSoundPass pass(ExportSettings{}, Plan("take.mp4", true, {{0, 1}}), [] { return true; });
  VoiceLevels levels;
  levels.peak = 0.5;
  EXPECT_FALSE(pass.MeasureVoice(levels));
  EXPECT_EQ(levels.peak, 0.5);
}

}  // namespace
}  // namespace orvane
