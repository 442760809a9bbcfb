/*
 * Checks how the audio classes answer when no PulseAudio server can be reached: queries come back
 * empty or false, starts fail, and the failed capture leaves its reason in the diagnostics log.
 * The fixture redirects both the server address and the data folder through environment variables,
 * so they have to be set before the first audio call.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <orvane_capture/native/audio/audio_capture.h>
#include <orvane_capture/native/audio/audio_device_watcher.h>
#include <orvane_capture/native/audio/audio_source_list.h>
#include <orvane_capture/native/audio/microphone_consent.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;

// Points the client library at a socket nobody listens on.
class WithoutSoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's folder.
    folder_ = fs::temp_directory_path() / ("orvane-no-server-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    setenv("PULSE_SERVER", ("unix:" + (folder_ / "no-such-socket").string()).c_str(), 1);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A log that was never written reads as an empty string.
  std::string Log() const {
    std::ifstream in(folder_ / "Orvane" / "diagnostics.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_;
};

TEST_F(WithoutSoundServer, EverythingAnswersNothingAndTheCaptureSaysWhy) {
  EXPECT_TRUE(ListAudioSources().empty());
  EXPECT_TRUE(MicrophonePermitted());
  EXPECT_FALSE(RequestMicrophoneAccess());
  AudioDeviceWatcher watcher;
  EXPECT_FALSE(watcher.Start([] {}));

  AudioCapture capture;
  EXPECT_FALSE(capture.Start("system-audio", nullptr));
  EXPECT_FALSE(capture.running());
  EXPECT_EQ(capture.channels(), 2u);
  EXPECT_EQ(capture.sampleRate(), 48000u);
  EXPECT_NE(Log().find("  audio: no device enumerator: 0x"), std::string::npos) << Log();
}

}  // namespace
}  // namespace orvane
