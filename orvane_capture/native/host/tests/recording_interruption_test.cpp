#include <filesystem>
#include <fstream>

#include "displays.h"
#include "json_value.h"
#include "media_probes.h"
#include "take_journal.h"
#include "capture_fixture.h"
#include "video_x_server.h"

namespace orvane {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using video_test::RunProgram;
using video_test::XServerProcess;

// A take of a second screen that goes away: Xorg with the dummy driver honours monitors set by hand.
class LostScreen : public testing::CapturePluginTest {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("orvane-lost-screen-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    setenv("XDG_VIDEOS_DIR", folder_.c_str(), 1);
    std::ofstream(folder_ / "xorg.conf") << video_test::DummyXorgConfig();
    if (!server_.Start("Xorg",
                       {"-config", (folder_ / "xorg.conf").string(), "-noreset", "-nolisten", "tcp", "-logfile",
                        (folder_ / "xorg.log").string(), "-novtswitch", "-sharevts"},
                       (folder_ / "xorg.out").string())) {
      GTEST_SKIP() << "Xorg with the dummy driver could not start";
    }
    saved_display_ = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", server_.Display().c_str(), 1);
    ASSERT_EQ(RunProgram({"xrandr", "--fb", "3840x1080"}), 0);
    ASSERT_EQ(RunProgram({"xrandr", "--setmonitor", "ORVANE-SECOND", "1920/508x1080/286+1920+0", "none"}), 0);
  }
  void TearDown() override {
    server_.Stop();
    if (saved_display_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", saved_display_.c_str(), 1);
    }
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
  XServerProcess server_;
  std::string saved_display_;
};

TEST_F(LostScreen, TheTakeIsKeptAndReportedOnceByInterrupted) {
  std::optional<int32_t> second;
  for (const DisplayInfo& display : ListDisplays()) {
    if (display.name.find("ORVANE-SECOND") != std::string::npos) second = display.id;
  }
  ASSERT_TRUE(second) << "the second screen is not listed";
  Listen();
  const std::string output = (folder_ / "take.mp4").string();
  const MethodResponse started = Call("startRecording", EncodableMap{{"displayId", *second}, {"fps", 30},
                                                                     {"outputPath", output}});
  ASSERT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.RunUntilIdle();
  }
  events.clear();
  ASSERT_EQ(RunProgram({"xrandr", "--delmonitor", "ORVANE-SECOND"}), 0);

  std::vector<EncodableMap> interruptions;
  for (int i = 0; i < 500 && interruptions.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.RunUntilIdle();
    for (const auto& event : events) {
      if (*event.Find("event")->GetIf<std::string>() == "interrupted") interruptions.push_back(event);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  host.RunUntilIdle();
  ASSERT_EQ(interruptions.size(), 1u);
  const EncodableMap& interrupted = interruptions[0];
  EXPECT_EQ(*interrupted.Find("code")->GetIf<std::string>(), "stream_stopped");
  EXPECT_EQ(*interrupted.Find("message")->GetIf<std::string>(),
            "L'écran enregistré n'est plus disponible. La prise a été conservée.");
  ASSERT_NE(interrupted.Find("result"), nullptr);
  const auto& take = *interrupted.Find("result")->GetIf<EncodableMap>();
  EXPECT_GT(*take.Find("frameCount")->GetIf<int64_t>(), 0);
  EXPECT_EQ(*take.Find("interruptionCode")->GetIf<std::string>(), "stream_stopped");
  EXPECT_TRUE(ProbeVideoFile(output).ok);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "take.orvane.json"));
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");

  // The interruption ended the take and its ticker: a stop finds nothing, and no state follows.
  const size_t after = events.size();
  EXPECT_EQ(Call("stopRecording").error().code, "not_recording");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  host.RunUntilIdle();
  EXPECT_EQ(events.size(), after);
}

}  // namespace
}  // namespace orvane
