#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <orvane_capture/native/input/media_probes.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Clips made with the ffmpeg command line when a test first asks for them, in a folder of this run.
class MediaProbes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new fs::path(fs::temp_directory_path() / ("orvane-media-" + std::to_string(getpid())));
    fs::create_directories(*folder_);
    setenv("XDG_DATA_HOME", folder_->c_str(), 1);
    std::ofstream(*folder_ / "notes.txt") << "not a media file\n";
  }
  static void TearDownTestSuite() {
    fs::remove_all(*folder_);
    delete folder_;
  }

  // The clip's path; the clip is made the first time. Names without a recipe are not made.
  static std::string Path(const std::string& name) {
    const std::string video = "-f lavfi -i testsrc=size=160x120:rate=";
    const std::map<std::string, std::string> recipes = {
        // 3 s of faint room noise, then a tone, under a picture.
        {"lead.mp4", video + "30:duration=8 -f lavfi -i anoisesrc=a=0.002:d=3:r=48000 -f lavfi -i "
                             "sine=f=440:d=5:r=48000 -filter_complex [1:a][2:a]concat=n=2:v=0:a=1[a] -map 0:v -map [a]"},
        {"silent.mp4", video + "30:duration=4 -f lavfi -t 4 -i anullsrc=r=48000"},
        {"loud.mp4", video + "30:duration=4 -f lavfi -i sine=f=440:d=4:r=48000"},
        {"blip.m4a", "-f lavfi -i sine=f=440:d=0.05:r=48000"},
        // 10 s of sound under 29.97 frames a second.
        {"ntsc.mp4", video + "30000/1001:duration=9.97 -f lavfi -t 10 -i anullsrc=r=48000"},
        {"mute.mp4", video + "30:duration=3"},
        {"moving60.mp4", video + "60:duration=10"},
        {"moving30.mp4", video + "30:duration=10"},
        {"still.mp4", "-f lavfi -i color=c=blue:size=160x120:rate=60:duration=10"},
        {"music.m4a", "-f lavfi -i sine=f=440:d=6.5:r=44100"},
        // 20 s with sound, the index first as a finished take has it, or in fragments as a take
        // being recorded has them.
        {"index_first.mp4", video + "30:duration=20 -f lavfi -i sine=f=440:d=20:r=48000 -movflags +faststart"},
        {"fragments.mp4", video + "30:duration=20 -f lavfi -i sine=f=440:d=20:r=48000 -g 60 "
                                  "-movflags +frag_keyframe+empty_moov+default_base_moof"},
    };
    const fs::path path = *folder_ / name;
    const auto recipe = recipes.find(name);
    if (recipe != recipes.end() && !fs::exists(path)) {
      const std::string command = "ffmpeg -nostdin -v error -y " + recipe->second +
                                  " -c:v libx264 -pix_fmt yuv420p -c:a aac '" + path.string() + "'";
      EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    return path.string();
  }

  static std::string Log() {
    std::ifstream in(*folder_ / "Orvane" / "diagnostics.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static fs::path* folder_;
};
fs::path* MediaProbes::folder_ = nullptr;

TEST_F(MediaProbes, LeadingSilenceIsWhereTheToneStartsLessAMoment) {
  EXPECT_NEAR(DetectLeadingSilence(Path("lead.mp4")), 2.85, 0.05);
  EXPECT_EQ(DetectLeadingSilence(Path("silent.mp4")), 0);
  EXPECT_EQ(DetectLeadingSilence(Path("loud.mp4")), 0);
  EXPECT_EQ(DetectLeadingSilence(Path("blip.m4a")), 0);  // fewer than four stretches
  EXPECT_EQ(DetectLeadingSilence(Path("mute.mp4")), 0);  // no sound at all
  EXPECT_EQ(DetectLeadingSilence(Path("missing.mp4")), 0);
}

TEST_F(MediaProbes, VideoFactsOfAVideoWithSound) {
  const VideoFacts facts = ProbeVideoFile(Path("ntsc.mp4"));
  EXPECT_TRUE(facts.ok);
  EXPECT_EQ(facts.width, 160u);
  EXPECT_EQ(facts.height, 120u);
  EXPECT_NEAR(facts.frameRate, 29.97, 0.001);
  EXPECT_NEAR(facts.durationSeconds, 10, 0.001);
  EXPECT_TRUE(facts.hasAudio);
  EXPECT_EQ(VideoFrameCount(facts), 299);
}

TEST_F(MediaProbes, VideoWithoutSoundAndFilesThatAreNoVideo) {
  const VideoFacts mute = ProbeVideoFile(Path("mute.mp4"));
  EXPECT_TRUE(mute.ok);
  EXPECT_FALSE(mute.hasAudio);
  EXPECT_NEAR(mute.frameRate, 30, 0.001);

  for (const char* name : {"music.m4a", "notes.txt", "missing.mp4"}) {
    SCOPED_TRACE(name);
    const VideoFacts facts = ProbeVideoFile(Path(name));
    EXPECT_FALSE(facts.ok);
    EXPECT_EQ(facts.width, 0u);
    EXPECT_EQ(facts.height, 0u);
    EXPECT_EQ(facts.durationSeconds, 0);
    EXPECT_EQ(facts.frameRate, 0);
    EXPECT_FALSE(facts.hasAudio);
  }
  EXPECT_FALSE(ProbeVideoFile(folder_->string()).ok);  // a folder
}

// The file's first `fraction` of its bytes, as a copy cut short leaves it.
std::string CutShort(const std::string& path, double fraction) {
  const std::string cut = path + "." + std::to_string(static_cast<int>(fraction * 100)) + ".mp4";
  fs::copy_file(path, cut, fs::copy_options::overwrite_existing);
  fs::resize_file(cut, static_cast<uintmax_t>(static_cast<double>(fs::file_size(path)) * fraction));
  return cut;
}

TEST_F(MediaProbes, AVideoCutShortLastsWhatItHolds) {
  for (const char* name : {"index_first.mp4", "fragments.mp4"}) {
    SCOPED_TRACE(name);
    const VideoFacts whole = ProbeVideoFile(Path(name));
    EXPECT_NEAR(whole.durationSeconds, 20, 0.1);
    // A file in fragments tells its length to its last picture's end from time 0, where the first
    // picture is shown a little later; a read of the pictures counts from the first.
    const double offset = whole.durationSeconds - CountWholeVideoSamples(Path(name)).endSeconds;
    for (const double fraction : {0.4, 0.75}) {
      SCOPED_TRACE(fraction);
      const std::string cut = CutShort(Path(name), fraction);
      const VideoFacts facts = ProbeVideoFile(cut);
      // What a read of every picture finds, within a frame.
      const WholeVideoSamples pictures = CountWholeVideoSamples(cut);
      ASSERT_GT(pictures.count, 0);
      EXPECT_TRUE(facts.ok);
      EXPECT_LT(facts.durationSeconds, whole.durationSeconds - 1);
      EXPECT_NEAR(facts.durationSeconds, pictures.endSeconds + offset, 1.0 / 30 + 0.001);
      EXPECT_NEAR(static_cast<double>(VideoFrameCount(facts)), static_cast<double>(pictures.count) + offset * 30, 1.0);
    }
  }
}

TEST_F(MediaProbes, AudioDurationAndTheLineForAnUnreadableFile) {
  EXPECT_NEAR(AudioFileDuration(Path("music.m4a")), 6.5, 0.05);
  EXPECT_NEAR(AudioFileDuration(Path("ntsc.mp4")), 10, 0.05);
  for (const char* name : {"missing.mp3", "notes.txt", "mute.mp4"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AudioFileDuration(Path(name)), 0);
    EXPECT_NE(Log().find("  audio: cannot read the duration of " + Path(name) + ": 0x"), std::string::npos) << Log();
  }
}

TEST_F(MediaProbes, FingerprintsEveryStepthFrameAsIfAt60FramesASecond) {
  // 10 s and 16 frames: every 37th frame.
  const std::vector<uint64_t> moving60 = FingerprintFrames(Path("moving60.mp4"), 16);
  EXPECT_EQ(moving60.size(), 16u);
  // At 30 frames a second the same step reaches frame 296 of 300 after 9 fingerprints.
  const std::vector<uint64_t> moving30 = FingerprintFrames(Path("moving30.mp4"), 16);
  ASSERT_EQ(moving30.size(), 9u);
  for (size_t i = 1; i < moving30.size(); ++i) EXPECT_NE(moving30[i], moving30[i - 1]) << i;

  const std::vector<uint64_t> still = FingerprintFrames(Path("still.mp4"), 16);
  ASSERT_EQ(still.size(), 16u);
  for (const uint64_t fingerprint : still) EXPECT_EQ(fingerprint, still.front());

  EXPECT_EQ(FingerprintFrames(Path("moving60.mp4"), 1).size(), 2u);     // as 2: frames 0 and 300
  EXPECT_EQ(FingerprintFrames(Path("moving60.mp4"), 100).size(), 60u);  // as 60: every 10th
  EXPECT_TRUE(FingerprintFrames(Path("music.m4a"), 16).empty());
  EXPECT_TRUE(FingerprintFrames(Path("missing.mp4"), 16).empty());
}

}  // namespace
}  // namespace orvane
