/*
 * Tests InputTracker with a clock and cursor that the test controls, and HotkeyListener's failure
 * when there is no display. A test calls BeginTake to set time zero, moves now_ and cursor_, feeds
 * ticks, buttons or markers by hand, then writes the sidecar file and reads it back. The entries
 * are therefore checked as they come out of the file, after rounding and filtering. One test
 * starts the sampling thread as well; the others run on the test's thread alone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <orvane_capture/native/input/hotkey_listener.h>
#include <orvane_capture/native/input/input_tracker.h>
#include <orvane_capture/native/foundation/take_metadata.h>

namespace orvane {
namespace {

// A tracker on a 1920 x 1080 display whose clock and cursor the test sets.
class TrackerWithFakeDesktop : public ::testing::Test {
 protected:
  // The process id and test name keep the folders of tests running in parallel apart.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("orvane-tracker-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Writes the tracker's entries with a fixed duration, gap and lead-in, then reads them back. It
  // does not end the take, so it can be called repeatedly, even while the sampling thread runs. A
  // failed read is reported and yields empty metadata, so the caller does not dereference an empty
  // optional.
  TakeMetadata Sidecar() {
    const std::string path = (folder_ / "take.orvane.json").string();
    EXPECT_TRUE(tracker_.WriteSidecar(path, 12.5, {{1, 2}}, 0.4));
    std::optional<TakeMetadata> metadata = ReadTakeMetadata(path);
    EXPECT_TRUE(metadata);
    return metadata.value_or(TakeMetadata{});
  }

  // Sends both halves of a click; how many entries come of it depends on the button and on where
  // the cursor is.
  void Click(uint32_t button) {
    tracker_.OnMouseButton(button, true);
    tracker_.OnMouseButton(button, false);
  }

  double now_ = 100;
  std::optional<MonitorPoint> cursor_ = MonitorPoint{10, 20};
  // The lambdas read now_ and cursor_ at the time of the call, so a test steers the tracker by
  // assigning to them. Both are declared first and thus outlive the tracker.
  InputTracker tracker_{7, 0x1234, 1920, 1080, 1.25, [this] { return now_; }, [this] { return cursor_; }};
  std::filesystem::path folder_;
};

TEST_F(TrackerWithFakeDesktop, RecordsNothingBeforeTheFirstFrame) {
  tracker_.CursorTick();
  Click(1);
  EXPECT_FALSE(tracker_.MarkRetake());

  // A first frame captured a little after the clock's reading: entries would be negative.
  tracker_.BeginTake(100.5);
  // The clock still reads 100, so this sample would be at 100 - 100.5 = -0.5 s and is dropped.
  tracker_.CursorTick();
  Click(1);
  EXPECT_FALSE(tracker_.MarkRetake());

  const TakeMetadata metadata = Sidecar();
  EXPECT_TRUE(metadata.cursor.empty());
  EXPECT_TRUE(metadata.clicks.empty());
  EXPECT_TRUE(metadata.markers.empty());
}

TEST_F(TrackerWithFakeDesktop, TimesEntriesFromTheFirstBeginTakeToTheMillisecond) {
  tracker_.BeginTake(100);
  tracker_.BeginTake(90);  // only the first frame counts
  now_ = 100.0124;
  tracker_.CursorTick();
  // Exactly the display's width and height, so the entry shows that the end value itself is kept.
  cursor_ = MonitorPoint{1920, 1080};
  now_ = 101.2506;
  tracker_.OnMouseButton(3, true);
  tracker_.OnMouseButton(3, false);  // a right release is no entry
  tracker_.OnMouseButton(4, true);   // nor is the wheel

  const TakeMetadata metadata = Sidecar();
  ASSERT_EQ(metadata.cursor.size(), 1u);
  // 100.0124 - 100 = 0.0124 s rounds to 0.012; the click's 1.2506 s rounds to 1.251.
  EXPECT_DOUBLE_EQ(metadata.cursor[0].t, 0.012);
  EXPECT_DOUBLE_EQ(metadata.cursor[0].x, 10);
  EXPECT_DOUBLE_EQ(metadata.cursor[0].y, 20);
  ASSERT_EQ(metadata.clicks.size(), 1u);
  EXPECT_DOUBLE_EQ(metadata.clicks[0].t, 1.251);
  EXPECT_DOUBLE_EQ(metadata.clicks[0].x, 1920);
  EXPECT_DOUBLE_EQ(metadata.clicks[0].y, 1080);
  EXPECT_EQ(metadata.clicks[0].button, "right");
  EXPECT_EQ(metadata.clicks[0].kind, "down");
}

TEST_F(TrackerWithFakeDesktop, KeepsNoEntryWhileTheCursorIsOnAnotherDisplay) {
  tracker_.BeginTake(100);
  now_ = 101;
  tracker_.CursorTick();
  // An empty position stands for a cursor outside the recorded display: the tick and the click at
  // 102 leave no trace, so the samples are those of 101 and 103.
  cursor_.reset();
  now_ = 102;
  tracker_.CursorTick();
  Click(1);
  cursor_ = MonitorPoint{5, 6};
  now_ = 103;
  tracker_.CursorTick();
  Click(1);

  const TakeMetadata metadata = Sidecar();
  ASSERT_EQ(metadata.cursor.size(), 2u);
  EXPECT_DOUBLE_EQ(metadata.cursor[0].t, 1);
  EXPECT_DOUBLE_EQ(metadata.cursor[1].t, 3);
  ASSERT_EQ(metadata.clicks.size(), 2u);
  EXPECT_EQ(metadata.clicks[0].kind, "down");
  EXPECT_EQ(metadata.clicks[1].kind, "up");
  EXPECT_DOUBLE_EQ(metadata.clicks[1].x, 5);
}

TEST_F(TrackerWithFakeDesktop, NeverMergesMarkersOnTheSameMillisecond) {
  tracker_.BeginTake(100);
  now_ = 102.0001;
  // 2.0001 and 2.0002 s both round to 2.0, yet each call must leave its own marker.
  EXPECT_EQ(tracker_.MarkRetake(), 2.0);
  now_ = 102.0002;
  EXPECT_EQ(tracker_.MarkRetake(), 2.0);

  const TakeMetadata metadata = Sidecar();
  ASSERT_EQ(metadata.markers.size(), 2u);
  for (const TakeMarker& marker : metadata.markers) {
    EXPECT_DOUBLE_EQ(marker.t, 2.0);
    EXPECT_EQ(marker.kind, "retake");
  }
}

TEST_F(TrackerWithFakeDesktop, SidecarHoldsTheTakeAndTheDisplay) {
  tracker_.BeginTake(100);
  now_ = 100.5;
  tracker_.CursorTick();
  Click(2);
  tracker_.MarkRetake();

  const TakeMetadata metadata = Sidecar();
  EXPECT_EQ(metadata.version, 6);
  EXPECT_EQ(metadata.generator, "Orvane");
  EXPECT_DOUBLE_EQ(metadata.durationSeconds, 12.5);
  EXPECT_EQ(metadata.display.id, 7);
  EXPECT_EQ(metadata.display.pixelWidth, 1920);
  EXPECT_EQ(metadata.display.pixelHeight, 1080);
  EXPECT_DOUBLE_EQ(metadata.display.scaleFactor, 1.25);
  EXPECT_EQ(metadata.cursorSampleRateHz, 60);
  // The gap, duration and lead-in come from the arguments in Sidecar(), while the display values
  // come from the tracker's constructor.
  ASSERT_EQ(metadata.gaps.size(), 1u);
  EXPECT_DOUBLE_EQ(metadata.gaps[0].from, 1);
  EXPECT_DOUBLE_EQ(metadata.gaps[0].to, 2);
  EXPECT_DOUBLE_EQ(metadata.leadInSeconds, 0.4);
  EXPECT_EQ(metadata.cursor.size(), 1u);
  ASSERT_EQ(metadata.clicks.size(), 1u);  // the middle button's release is no entry
  EXPECT_EQ(metadata.clicks[0].button, "other");
  EXPECT_EQ(metadata.markers.size(), 1u);
}

TEST_F(TrackerWithFakeDesktop, SidecarThatCannotBeWrittenGivesFalse) {
  const std::filesystem::path file = folder_ / "file";
  // The temporary stream closes at the end of this statement, leaving a regular file where the
  // sidecar path needs a folder.
  std::ofstream(file) << "x";
  EXPECT_FALSE(tracker_.WriteSidecar((file / "take.orvane.json").string(), 1, {}, 0));
}

// now_ and cursor_ have no lock, so the test leaves them alone while the thread reads them. The
// clock stands still at 100, so the number of samples is what shows progress.
TEST_F(TrackerWithFakeDesktop, ThreadSamplesTheCursorUntilStopped) {
  tracker_.BeginTake(100);
  tracker_.Start();
  tracker_.Start();  // already running: nothing more
  // Real time, unlike now_: it ends the loop if the thread never delivers three samples.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (Sidecar().cursor.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  tracker_.Stop();
  const size_t samples = Sidecar().cursor.size();
  EXPECT_GE(samples, 3u);
  tracker_.Stop();
  tracker_.CursorTick();  // by hand, to show the thread no longer adds any
  // One more than before means that the tick made by hand is the sole addition since Stop.
  EXPECT_EQ(Sidecar().cursor.size(), samples + 1);
}

TEST(HotkeyWithoutDisplay, StartGivesFalseAtOnceAndSaysWhy) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orvane-hotkey-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // Set before the listener exists, so that its diagnostics land in this test's folder.
  setenv("XDG_DATA_HOME", folder.c_str(), 1);
  const char* display = std::getenv("DISPLAY");
  // Copied because the pointer from getenv may no longer be valid once the environment changes;
  // afterwards the pointer serves just to tell unset from set.
  const std::string saved = display != nullptr ? display : "";
  unsetenv("DISPLAY");

  HotkeyListener listener([] {}, 'S', 0x4353);
  EXPECT_FALSE(listener.Start());
  EXPECT_FALSE(listener.registered());
  // Stop has to be harmless after a failed Start.
  listener.Stop();

  if (display != nullptr) setenv("DISPLAY", saved.c_str(), 1);
  std::ifstream log(folder / "Orvane" / "diagnostics.log");
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("hotkey Ctrl+Alt+S cannot be registered (no X display)\r\n"), std::string::npos) << text;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace orvane
