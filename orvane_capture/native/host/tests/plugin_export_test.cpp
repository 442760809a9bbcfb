/*
 * Runs real exports of a short generated take through the method channel and watches the state
 * channel beside it. An export answers late, so the tests start it with InvokeMethod and run the
 * host in a loop until the callback has filled in the response; Call serves for the requests made
 * meanwhile. They cover progress, the refusal of a second export, cancelling and a missing take.
 */
#include <cstdlib>
#include <filesystem>

#include "capture_fixture.h"

namespace orvane {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;

// Exports through the channel, as the application asks for them, of a take made with ffmpeg.
class PluginExport : public testing::CapturePluginTest {
 protected:
  PluginExport() {
    // The process id and the test's name keep each test's files apart, even when tests run side by
    // side.
    folder_ = std::filesystem::temp_directory_path() /
              ("orvane-plugin-export-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    take_ = (folder_ / "take.mp4").string();
    // Four seconds of 320x240 test picture with a tone. The ffmpeg on the path must have the
    // libx264 encoder.
    const std::string command = "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=30 -f lavfi -i "
                                "sine=frequency=440 -t 4 -c:v libx264 -c:a aac -shortest '" + take_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    RemoveAtEnd(folder_);
  }

  EncodableMap Arguments(const std::string& output) const {
    return {{"videoPath", take_}, {"resolution", "hd720"}, {"outputPath", output}};
  }

  std::filesystem::path folder_;
  std::string take_;
};

TEST_F(PluginExport, ProgressComesBeforeTheAnswerAndASecondExportWaits) {
  std::vector<std::string> arrivals;
  // Event names and the word "answer" go into the same list, which makes their order comparable.
  state.Listen({}, {.on_event = [&](const EncodableValue& event) {
    arrivals.push_back(*event.GetIf<EncodableMap>()->Find("event")->GetIf<std::string>());
  }});
  // Lets the first events of the listen arrive and then drops them, so that the list starts with
  // the export.
  host.RunUntilIdle();
  arrivals.clear();

  std::optional<MethodResponse> exported;
  capture.InvokeMethod("exportTake", Arguments((folder_ / "out.mp4").string()), [&](MethodResponse response) {
    arrivals.push_back("answer");
    exported = std::move(response);
  });
  // Gets the first export under way; without this the second request would not find one running.
  host.RunUntilIdle();
  EXPECT_EQ(Call("exportTake", Arguments((folder_ / "other.mp4").string())).error().code, "already_exporting");
  // An estimate does not wait for the export.
  EXPECT_EQ(Call("estimateExport", Arguments({})).kind(), MethodResponse::Kind::success);
  // About thirty seconds at most. The host has to be run in the loop, since progress and the
  // answer are delivered by it.
  for (int i = 0; i < 3000 && !exported; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.RunUntilIdle();
  }
  ASSERT_TRUE(exported);
  ASSERT_EQ(exported->kind(), MethodResponse::Kind::success) << exported->error().message;
  const auto& file = *exported->value().GetIf<EncodableMap>();
  EXPECT_EQ(*file.Find("videoPath")->GetIf<std::string>(), (folder_ / "out.mp4").string());
  // The hd720 resolution decides the width, not the 320 pixels of the take.
  EXPECT_EQ(*file.Find("width")->GetIf<int32_t>(), 1280);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "out.mp4"));
  // At least one progress event and the answer, so front and back are different entries.
  ASSERT_GE(arrivals.size(), 2u);
  EXPECT_EQ(arrivals.back(), "answer");
  EXPECT_EQ(arrivals.front(), "exportProgress");

  // The next export starts at once.
  EXPECT_EQ(Call("exportTake", Arguments((folder_ / "again.mp4").string())).kind(), MethodResponse::Kind::success);
}

TEST_F(PluginExport, ACancelledExportAnswersItsCodeAndLeavesNoFile) {
  std::optional<MethodResponse> exported;
  capture.InvokeMethod("exportTake", Arguments((folder_ / "out.mp4").string()),
                       [&](MethodResponse response) { exported = std::move(response); });
  host.RunUntilIdle();
  // Cancelling has an answer of its own, a success; the export's pending call then ends with the
  // error checked below.
  EXPECT_EQ(Call("cancelExport").kind(), MethodResponse::Kind::success);
  for (int i = 0; i < 3000 && !exported; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.RunUntilIdle();
  }
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->error().code, "export_cancelled");
  // Neither the requested file nor the one with the partial name may remain.
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.mp4"));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "out.partiel.mp4"));
}

TEST_F(PluginExport, AMissingTakeIsNotFound) {
  // A path that is given but leads nowhere has its own code, unlike a path left out, which is a
  // bad argument.
  const MethodResponse estimate = Call("estimateExport", EncodableMap{{"videoPath", (folder_ / "gone.mp4").string()}});
  EXPECT_EQ(estimate.error().code, "master_not_found");
}

}  // namespace
}  // namespace orvane
