// The music auditioner: on the test session's null sink (ORVANE_PREVIEW_WITH_SOUND), else without
// any sound server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <orvane_capture/native/preview/music_auditioner.h>
#include "preview_fixture.h"

#if ORVANE_PREVIEW_WITH_SOUND
#include <pulse/introspect.h>
#include <pulse/volume.h>

#include <optional>

#include <media/pulse_connection.h>
#endif

namespace orvane {
namespace {

using testing::PreviewClips;
using testing::WaitFor;

#if ORVANE_PREVIEW_WITH_SOUND

// The volume the server gives the stream of that name, when it has one.
std::optional<pa_volume_t> StreamVolume(const std::string& name) {
  pulse::PulseConnection connection;
  if (!connection.Connect("orvane-test", nullptr)) return std::nullopt;
  struct Search {
    std::string name;
    std::optional<pa_volume_t> volume;
  } search{name, std::nullopt};
  connection.RunAndWait([&](pa_context* context) {
    return pa_context_get_sink_input_info_list(
        context,
        [](pa_context*, const pa_sink_input_info* info, int last, void* out) {
          auto* found = static_cast<Search*>(out);
          if (last == 0 && info && info->name && found->name == info->name) found->volume = pa_cvolume_avg(&info->volume);
        },
        &search);
  });
  return search.volume;
}

class MusicAuditionerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Shorter than a second, so that hearing it later shows that it loops.
    music_ = clips_.Make("music.m4a", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=0.4");
    std::ofstream(clips_.Path("notes.txt")) << "not music\n";
  }

  PreviewClips clips_{"music"};
  std::string music_;
};

TEST_F(MusicAuditionerTest, LoopsAtItsVolumeUntilStopped) {
  testing::SinkPeak sink;
  ASSERT_TRUE(sink.started());
  MusicAuditioner auditioner;
  auditioner.Stop();  // before any music: nothing happens
  ASSERT_TRUE(auditioner.Play(music_, 1.5));
  EXPECT_TRUE(WaitFor([] { return StreamVolume("Orvane music") == PA_VOLUME_NORM; }));
  // The mono tone is an eighth of full scale, played 3 dB down on each of two channels.
  EXPECT_TRUE(WaitFor([&] { return sink.Measure() > 0.07f; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_GT(sink.Measure(), 0.07f) << "the music did not loop";

  auditioner.SetVolume(0.5);
  EXPECT_TRUE(WaitFor([] { return StreamVolume("Orvane music") == pa_sw_volume_from_linear(0.5); }));
  EXPECT_TRUE(WaitFor([&] {
    const float peak = sink.Measure();
    return peak > 0.035f && peak < 0.055f;
  }));

  auditioner.Stop();
  EXPECT_TRUE(WaitFor([&] { return sink.Measure() < 0.001f; }));
  ASSERT_TRUE(auditioner.Play(music_, 0.7));
  EXPECT_TRUE(WaitFor([&] { return sink.Measure() > 0.05f; }));
}

TEST_F(MusicAuditionerTest, RefusesWhatItCannotPlay) {
  MusicAuditioner auditioner;
  EXPECT_FALSE(auditioner.Play(clips_.Path("missing.m4a"), 0.7));
  EXPECT_FALSE(auditioner.Play(clips_.Path("notes.txt"), 0.7));
  EXPECT_NE(clips_.Log().find("  musique : SetSource a échoué: 0x"), std::string::npos) << clips_.Log();
  EXPECT_TRUE(auditioner.Play(music_, 0.7));
}

#else

TEST(MusicAuditionerWithoutSoundServer, RefusesToPlayAndSaysWhy) {
  PreviewClips clips("music");
  setenv("PULSE_SERVER", "unix:/nonexistent/orvane-no-sound-server", 1);
  std::ofstream(clips.Path("music.m4a")) << "anything\n";
  MusicAuditioner auditioner;
  auditioner.SetVolume(0.5);
  auditioner.Stop();
  EXPECT_FALSE(auditioner.Play(clips.Path("music.m4a"), 0.7));
  EXPECT_NE(clips.Log().find("  musique : pas de fabrique Media Engine: 0x"), std::string::npos) << clips.Log();
}

#endif

}  // namespace
}  // namespace orvane
