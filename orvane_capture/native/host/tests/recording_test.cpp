#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <thread>

#include <orvane_capture/native/capture/screen_capture_session.h>
#include <orvane_capture/native/foundation/clock.h>
#include <orvane_capture/native/foundation/diagnostics_log.h>
#include <orvane_capture/native/foundation/json_value.h>
#include <orvane_capture/native/input/media_probes.h>
#include <orvane_capture/native/recording/take_journal.h>
#include <orvane_capture/native/recording/take_readiness.h>
#include <orvane_capture/native/recording/take_recorder.h>
#include <orvane_capture/native/input/displays.h>
#include <orvane_capture/native/input/input_tracker.h>
#include <orvane_capture/native/foundation/take_metadata.h>
#include "capture_fixture.h"
#include <orvane_capture/native/test_support/cpu_hogs.h>
#include <orvane_capture/native/test_support/painted_clock.h>
#include <orvane_capture/native/test_support/player_durations.h>
#include <orvane_capture/native/test_support/video_x_server.h>

namespace orvane {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;

// A take recorded on the display of $DISPLAY, into a folder of the test's own.
class Recording : public testing::CapturePluginTest {
 protected:
  Recording() {
    folder_ = std::filesystem::temp_directory_path() /
              ("orvane-take-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    RemoveAtEnd(folder_);
  }

  std::string Output() const { return (folder_ / "take.mp4").string(); }

  // Runs the platform thread for `seconds`, as the application's event loop would.
  void RunFor(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      host.RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  static const EncodableMap& Map(const MethodResponse& response) {
    static const EncodableMap empty;
    const auto* map = response.value().GetIf<EncodableMap>();
    return map != nullptr ? *map : empty;
  }
  template <typename T>
  static T Get(const EncodableMap& map, const char* key) {
    const auto* value = map.Find(key);
    const T* typed = value != nullptr ? value->GetIf<T>() : nullptr;
    return typed != nullptr ? *typed : T{};
  }

  std::filesystem::path folder_;
};

TEST_F(Recording, ATakeOfTwoSecondsAtThirtyFramesPerSecond) {
  Listen();
  events.clear();
  const MethodResponse started =
      Call("startRecording", EncodableMap{{"fps", 30}, {"outputPath", Output()}, {"leadInSeconds", 0.5}});
  ASSERT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
  EXPECT_EQ(started.value(), EncodableValue(Output()));
  EXPECT_EQ(Call("startRecording", EncodableMap{{"outputPath", Output()}}).error().code, "already_recording");

  RunFor(1.0);
  const MethodResponse marked = Call("markRetake");
  ASSERT_EQ(marked.kind(), MethodResponse::Kind::success);
  RunFor(1.0);
  const size_t ticks = events.size();
  const MethodResponse stopped = Call("stopRecording");
  ASSERT_EQ(stopped.kind(), MethodResponse::Kind::success) << stopped.error().message;

  // State events while recording, then one more, not recording, before the answer.
  EXPECT_GE(ticks, 10u);
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(Get<bool>(events[ticks - 1], "isRecording"));
  EXPECT_FALSE(Get<bool>(events.back(), "isRecording"));

  const EncodableMap& take = Map(stopped);
  EXPECT_EQ(Get<std::string>(take, "videoPath"), Output());
  EXPECT_EQ(Get<std::string>(take, "metadataPath"), (folder_ / "take.orvane.json").string());
  EXPECT_NEAR(Get<double>(take, "durationSeconds"), 2.0, 0.3);
  // Every frame due is written or counted as lost, as an encoder that a busy machine leaves behind
  // loses some.
  const int64_t frames = Get<int64_t>(take, "frameCount");
  EXPECT_NEAR(static_cast<double>(frames + Get<int64_t>(take, "droppedCount")),
              Get<double>(take, "durationSeconds") * 30, 1.5);
  EXPECT_EQ(Get<int32_t>(take, "width") % 2, 0);
  EXPECT_GT(Get<int32_t>(take, "width"), 0);
  EXPECT_FALSE(Get<bool>(take, "hasAudio"));
  EXPECT_FALSE(Get<bool>(take, "recovered"));
  EXPECT_EQ(take.Find("interruptionCode"), nullptr);

  const VideoFacts facts = ProbeVideoFile(Output());
  ASSERT_TRUE(facts.ok);
  EXPECT_EQ(static_cast<int32_t>(facts.width), Get<int32_t>(take, "width"));
  EXPECT_NEAR(facts.frameRate, 30, 0.5);
  EXPECT_NEAR(facts.durationSeconds, Get<double>(take, "durationSeconds"), 0.1);

  const auto sidecar = ReadTakeMetadata((folder_ / "take.orvane.json").string());
  ASSERT_TRUE(sidecar);
  EXPECT_EQ(sidecar->leadInSeconds, 0.5);
  ASSERT_EQ(sidecar->markers.size(), 1u);
  EXPECT_NEAR(sidecar->markers[0].t, marked.value().GetIf<double>() ? *marked.value().GetIf<double>() : -1, 1e-9);
  EXPECT_EQ(sidecar->display.pixelWidth, Get<int32_t>(take, "width"));
  // The journal lets the take go once its rewrite behind the answer is done.
  for (int i = 0; i < 600 && ReadJsonFile(TakeJournal()).Dump(2) != "[]"; ++i) RunFor(0.05);
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");

  EXPECT_EQ(Call("stopRecording").error().code, "not_recording");
  EXPECT_EQ(Call("markRetake").error().message, "Aucun enregistrement en cours.");
}

TEST_F(Recording, AnUnknownScreenIsRefusedAndNothingIsLeft) {
  const MethodResponse refused =
      Call("startRecording", EncodableMap{{"displayId", 0x7ffffff0}, {"outputPath", Output()}});
  EXPECT_EQ(refused.error().code, "display_not_found");
  EXPECT_EQ(refused.error().message, "Cet écran n'est plus disponible.");
  EXPECT_FALSE(std::filesystem::exists(Output()));
  EXPECT_FALSE(Get<bool>(Map(Call("snapshot")), "isRecording"));
}

TEST_F(Recording, AFileThatCannotBeCreatedIsAWriterFailure) {
  // A folder stands where the file would go.
  std::filesystem::create_directory(Output());
  const MethodResponse refused = Call("startRecording", EncodableMap{{"outputPath", Output()}});
  EXPECT_EQ(refused.error().code, "writer_failed");
  EXPECT_EQ(refused.error().message, "Orvane n'a pas pu créer le fichier vidéo.");
}

struct FolderCase {
  const char* name;
  const char* output;  // under the test's folder; empty: the default name in the takes folder
  const char* code;    // empty: the take starts
  const char* missing;  // the folder the refusal names, under the test's folder
};
void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }

// A folder that is not there is never a full disk: the takes folder is made, a folder the caller
// chose is refused by name.
class OutputFolder : public Recording, public ::testing::WithParamInterface<FolderCase> {
 protected:
  OutputFolder() { std::ofstream(folder_ / "plain") << "not a folder"; }
  testing::VideosFolderFor videos_{folder_ / "Videos"};
};

TEST_P(OutputFolder, IsMadeOrRefusedByName) {
  const FolderCase& c = GetParam();
  EncodableMap options{{"fps", 30}};
  if (*c.output != '\0') options.Set(EncodableValue("outputPath"), EncodableValue((folder_ / c.output).string()));
  const MethodResponse started = Call("startRecording", options);
  if (*c.code != '\0') {
    EXPECT_EQ(started.error().code, c.code);
    EXPECT_EQ(started.error().message, "Le dossier de destination n'existe pas : " + (folder_ / c.missing).string());
    EXPECT_FALSE(Get<bool>(Map(Call("snapshot")), "isRecording"));
    return;
  }
  ASSERT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
  const std::string video = *started.value().GetIf<std::string>();
  EXPECT_EQ(std::filesystem::path(video).parent_path(), folder_ / "Videos" / "Orvane");
  RunFor(0.7);
  EXPECT_EQ(Call("stopRecording").kind(), MethodResponse::Kind::success);
}

INSTANTIATE_TEST_SUITE_P(
    Takes, OutputFolder,
    ::testing::Values(FolderCase{"TakesFolderMissing", "", "", ""},
                      FolderCase{"ChosenFolderMissing", "absent/take.mp4", "output_folder_missing", "absent"},
                      FolderCase{"ChosenFolderIsAFile", "plain/take.mp4", "output_folder_missing", "plain"}),
    [](const auto& info) { return std::string(info.param.name); });

// Plays `seconds` of a 440 Hz tone into the default sink, which the system sound records.
std::thread PlayTone(double seconds) {
  return std::thread([seconds] {
    const int frames = static_cast<int>(seconds * 48000);
    FILE* player = popen("pacat --playback --format=float32le --rate=48000 --channels=1 2>/dev/null", "w");
    if (player == nullptr) return;
    for (int i = 0; i < frames; ++i) {
      const float sample = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * i / 48000.0));
      fwrite(&sample, sizeof sample, 1, player);
    }
    pclose(player);
  });
}

class SystemSound : public Recording, public ::testing::WithParamInterface<bool> {};

TEST_P(SystemSound, IsRecordedAndFollowsThePicture) {
  if (GetParam()) {
    EXPECT_EQ(Call("prepareSound", EncodableMap{{"audioSourceId", "system-audio"}}).kind(), MethodResponse::Kind::success);
    EXPECT_EQ(Call("prepareVideo", EncodableMap{{"fps", 30}}).kind(), MethodResponse::Kind::success);
    RunFor(1.0);
  }
  const MethodResponse started =
      Call("startRecording", EncodableMap{{"fps", 30}, {"outputPath", Output()}, {"audioSourceId", "system-audio"}});
  ASSERT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
  std::thread tone = PlayTone(3.0);
  // The player may take a moment to start on a busy machine.
  double level = 0;
  for (int i = 0; i < 25 && level <= 0; ++i) {
    RunFor(0.1);
    level = Get<double>(Map(Call("snapshot")), "audioLevel");
  }
  EXPECT_GT(level, 0.0);
  tone.join();
  const MethodResponse stopped = Call("stopRecording");
  ASSERT_EQ(stopped.kind(), MethodResponse::Kind::success) << stopped.error().message;
  EXPECT_TRUE(Get<bool>(Map(stopped), "hasAudio"));
  EXPECT_TRUE(ProbeVideoFile(Output()).hasAudio);
  EXPECT_EQ(Call("prepareSound", EncodableMap{{"audioSourceId", EncodableValue()}}).kind(), MethodResponse::Kind::success);
  EXPECT_EQ(Call("prepareVideo", EncodableMap{{"fps", 0}}).kind(), MethodResponse::Kind::success);
}

INSTANTIATE_TEST_SUITE_P(Opened, SystemSound, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "ahead" : "at_the_start"; });

// A system sound that delivers nothing (its sink held suspended, as a server that only sends
// sound while something plays): the take still has its sound track, of silence, and says so.
TEST_F(Recording, ASilentSystemSoundStillGivesTheTakeItsSoundTrack) {
  ASSERT_TRUE(media_test::ProgramOutput({"pactl", "suspend-sink", "@DEFAULT_SINK@", "1"}));
  const MethodResponse started =
      Call("startRecording", EncodableMap{{"fps", 30}, {"outputPath", Output()}, {"audioSourceId", "system-audio"}});
  RunFor(1.5);
  const MethodResponse stopped = Call("stopRecording");
  media_test::ProgramOutput({"pactl", "suspend-sink", "@DEFAULT_SINK@", "0"});
  ASSERT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
  ASSERT_EQ(stopped.kind(), MethodResponse::Kind::success) << stopped.error().message;
  EXPECT_TRUE(ProbeVideoFile(Output()).hasAudio);
  EXPECT_TRUE(Get<bool>(Map(stopped), "hasAudio")) << "the file has a sound track the take does not tell of";
}

using testing_load::CpuHogs;

// The CLOCK_MONOTONIC time of the last "take started" line of the log that names `video`: the log
// keeps the wall clock to the millisecond, read back against the monotonic clock here.
std::optional<double> LoggedStart(const std::string& video) {
  std::ifstream log(DiagnosticsLogPath());
  std::optional<double> wall;
  for (std::string line; std::getline(log, line);) {
    if (line.find("take started: ") == std::string::npos || line.find(video) == std::string::npos) continue;
    std::tm local{};
    int milliseconds = 0;
    if (std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%d.%d", &local.tm_year, &local.tm_mon, &local.tm_mday,
                    &local.tm_hour, &local.tm_min, &local.tm_sec, &milliseconds) != 7) {
      continue;
    }
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_isdst = -1;
    wall = static_cast<double>(std::mktime(&local)) + milliseconds / 1000.0;
  }
  if (!wall) return std::nullopt;
  // The two clocks read as close together as this thread manages.
  double offset = 0;
  double narrowest = INFINITY;
  for (int i = 0; i < 20; ++i) {
    const double before = NowSeconds();
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double after = NowSeconds();
    if (after - before < narrowest) {
      narrowest = after - before;
      offset = now - (before + after) / 2;
    }
  }
  return *wall - offset;
}

// A take recorded while twice as many busy threads as cores run beside it, of a screen that shows a
// clock of its own: the take holds the time from its logged start to the stop, within a frame, and
// opens on the screen as it stood at its start. Every bound below holds however late the machine
// runs any thread: times read before a call come before what the call does, times read after it
// come after, and the clock tells when a picture was grabbed only within what it had drawn.
// A disk slow to sync: the start answers from the first picture without waiting for its journal
// entry to reach the disk, and the take's end changes the journal only after that sync.
TEST_F(Recording, AStartDoesNotWaitForItsJournalEntryToReachTheDiskNorDoesItsEndOvertakeIt) {
  constexpr auto kSlowSync = std::chrono::seconds(3);
  std::promise<void> sync_begun;
  std::atomic<int> syncs{0};
  std::atomic<bool> synced{false};
  std::atomic<bool> listed_while_syncing{false};
  const std::string output = Output();
  std::optional<TakeRecorder> recorder;
  recorder.emplace([&] {
    if (syncs++ == 0) sync_begun.set_value();
    std::this_thread::sleep_for(kSlowSync);
    listed_while_syncing = JournalLists(output);
    SyncJournal();
    synced = true;
  });
  StartOptions options;
  options.fps = 30;
  options.captureCursor = false;
  options.outputPath = output;
  std::string video;
  Interruption error;
  ASSERT_TRUE(recorder->StartTake(options, video, error)) << error.message;
  EXPECT_FALSE(synced) << "the start waited for the journal's sync";
  EXPECT_TRUE(JournalLists(output)) << "the started take is not in the journal";
  ASSERT_EQ(sync_begun.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the journal entry was never synced";

  EXPECT_TRUE(recorder->StopTake(error)) << error.message;
  EXPECT_TRUE(synced) << "the stop went on before the journal's sync had ended";
  EXPECT_TRUE(listed_while_syncing) << "the take left the journal during its sync";
  for (int i = 0; i < 3000 && JournalLists(output); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(JournalLists(output)) << "the rewritten take is still listed";
  recorder.reset();
  EXPECT_EQ(syncs, 1);
}

// The next take's input tracker is started with its encoder while the recorder waits for the
// press, so that it already listens to the buttons when the take begins; it serves only a take of
// its screen at its size.
TEST(NextTakeReadiness, TheTrackerMadeAheadListensBeforeThePress) {
  const std::vector<DisplayInfo> displays = ListDisplays();
  ASSERT_FALSE(displays.empty());
  const DisplayInfo& display = displays.front();
  const int width = static_cast<int>(std::lround(display.width * display.scaleFactor)) / 2 * 2;
  const int height = static_cast<int>(std::lround(display.height * display.scaleFactor)) / 2 * 2;
  TakeReadiness readiness;
  readiness.PrepareVideo(std::nullopt, 30);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::unique_ptr<InputTracker> ready = readiness.TakeTracker(display, width, height);
  ASSERT_NE(ready, nullptr);
  EXPECT_TRUE(ready->Listening()) << "the tracker was not started ahead";
  EXPECT_TRUE(ready->Fits(display.id, display.monitor, width, height, display.scaleFactor));

  readiness.PrepareVideo(std::nullopt, 30);
  const std::unique_ptr<InputTracker> other = readiness.TakeTracker(display, width - 2, height);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(other->Fits(display.id, display.monitor, width - 2, height, display.scaleFactor));
}

// What the process holds of the X server: its descriptors (one per connection) and the mappings of
// its shared-memory segments.
struct HeldResources {
  size_t descriptors = 0;
  size_t segments = 0;
  bool operator==(const HeldResources&) const = default;
};
HeldResources Held() {
  HeldResources held;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++held.descriptors;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("/SYSV") != std::string::npos) ++held.segments;
  }
  return held;
}

// The next take's capture is opened with its encoder but grabs nothing while the screen changes
// before the press: the take's first picture is one grabbed after it.
TEST(NextTakeReadiness, TheCaptureMadeAheadGrabsOnlyFromThePress) {
  const char* x_display = std::getenv("DISPLAY");
  video_test::PaintedClock clock(x_display != nullptr ? x_display : ":0", 120);
  ASSERT_TRUE(clock.running());
  const std::vector<DisplayInfo> displays = ListDisplays();
  ASSERT_FALSE(displays.empty());
  const auto monitor = static_cast<uint32_t>(displays.front().id);
  TakeReadiness readiness;
  readiness.PrepareVideo(std::nullopt, 30);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const double pressed = NowSeconds();
  std::unique_ptr<ScreenCaptureSession> session = readiness.TakeCapture(monitor, true, [] {});
  ASSERT_NE(session, nullptr) << "no capture was made ready";
  EXPECT_EQ(session->MonitorId(), monitor);
  EXPECT_EQ(session->Captured(), 0) << "the capture grabbed the changing screen before the press";
  FramePtr picture(av_frame_alloc());
  double began = 0;
  DamageRegion changed;
  ASSERT_TRUE(session->TakeFreshFrame(NowSeconds() + 3, picture.get(), &began, &changed));
  EXPECT_GE(began, pressed) << "the first picture was grabbed before the press";
  EXPECT_EQ(picture->width, session->Width());
  // Once the take's grid is set it follows the screen's changes.
  session->SetFrameGrid(began, 1.0 / 30);
  const int64_t first = session->Captured();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_GT(session->Captured(), first + 2) << "the capture did not follow the clock once the take began";
  // Taken, it is no longer the readiness's.
  EXPECT_EQ(readiness.TakeCapture(monitor, false, [] {}), nullptr);
}

// The capture made ready goes with a release and with a display that is not there, leaving none of
// its X connection or shared memory behind; asked for again, a new one is made.
TEST(NextTakeReadiness, TheCaptureMadeAheadGoesWithTheReleaseAndTheDisplay) {
  const std::vector<DisplayInfo> displays = ListDisplays();
  ASSERT_FALSE(displays.empty());
  const auto monitor = static_cast<uint32_t>(displays.front().id);
  TakeReadiness readiness;
  // What the process opens once and keeps is counted in the baseline.
  readiness.PrepareVideo(std::nullopt, 30);
  readiness.PrepareVideo(std::nullopt, 0);
  const HeldResources before = Held();
  struct Case {
    const char* name;
    std::optional<int32_t> release_display;
    int release_fps;
  };
  for (const Case& c : {Case{"rate 0", std::nullopt, 0}, Case{"another display", displays.front().id ^ 0x5a5a5a, 30}}) {
    SCOPED_TRACE(c.name);
    readiness.PrepareVideo(std::nullopt, 30);
    for (int i = 0; i < 300 && Held().segments <= before.segments; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GT(Held().segments, before.segments) << "the capture's segments were not made ahead";
    readiness.PrepareVideo(c.release_display, c.release_fps);
    EXPECT_EQ(Held(), before) << "descriptors or segments were left behind";
    EXPECT_EQ(readiness.TakeCapture(monitor, false, [] {}), nullptr);
  }
  // The same display again keeps the capture it has, segments made ahead and all: a new one would
  // let them go at once and make its own on its thread. After a change back a new one serves.
  readiness.PrepareVideo(std::nullopt, 30);
  HeldResources prepared = Held();
  for (int steady = 0, i = 0; steady < 20 && i < 500; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const HeldResources now = Held();
    steady = now == prepared ? steady + 1 : 0;
    prepared = now;
  }
  ASSERT_GT(prepared.segments, before.segments);
  readiness.PrepareVideo(displays.front().id, 30);
  EXPECT_EQ(Held(), prepared) << "the same display opened a second capture";
  std::unique_ptr<ScreenCaptureSession> session = readiness.TakeCapture(monitor, false, [] {});
  ASSERT_NE(session, nullptr);
  FramePtr picture(av_frame_alloc());
  double began = 0;
  DamageRegion changed;
  EXPECT_TRUE(session->TakeFreshFrame(NowSeconds() + 3, picture.get(), &began, &changed));
  // A picture keeps its segment until it goes, after its capture.
  session.reset();
  picture.reset();
  readiness.PrepareVideo(std::nullopt, 0);
  EXPECT_EQ(Held(), before);
}

class BusyMachine : public Recording {
 protected:
  ~BusyMachine() override {
    if (display_) setenv("DISPLAY", display_->c_str(), 1);
  }
  // Of the size the recording path must keep up with, where the encoder falls behind beside the
  // busy threads and the take repeats pictures.
  bool UseOwnScreen() {
    if (const char* display = std::getenv("DISPLAY")) display_ = display;
    if (!server_.Start("Xvfb", {"-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, (folder_ / "xvfb.log").string())) {
      return false;
    }
    setenv("DISPLAY", server_.Display().c_str(), 1);
    return true;
  }

  std::optional<std::string> display_;
  video_test::XServerProcess server_;
};

TEST_F(BusyMachine, ATakeLastsFromItsStartToItsStopAndOpensOnTheScreenAtItsStart) {
  constexpr int kFps = 60;
  constexpr double kFrame = 1.0 / kFps;
  ASSERT_TRUE(UseOwnScreen());
  video_test::PaintedClock clock(server_.Display(), 2 * kFps);
  ASSERT_TRUE(clock.running());

  double pressed = 0;
  double answered = 0;
  double stop_asked = 0;
  double stop_answered = 0;
  MethodResponse stopped = MethodResponse::Dropped();
  {
    CpuHogs hogs(CpuHogs::Doubled());
    RunFor(0.3);
    pressed = NowSeconds();
    const MethodResponse started =
        Call("startRecording", EncodableMap{{"fps", kFps}, {"outputPath", Output()}, {"captureCursor", false}});
    answered = NowSeconds();
    ASSERT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
    RunFor(2.0);
    stop_asked = NowSeconds();
    stopped = Call("stopRecording");
    stop_answered = NowSeconds();
  }
  clock.Stop();
  ASSERT_EQ(stopped.kind(), MethodResponse::Kind::success) << stopped.error().message;
  const std::optional<double> logged = LoggedStart(Output());
  ASSERT_TRUE(logged) << "no start logged for " << Output();
  EXPECT_GE(*logged, pressed - 0.001);
  EXPECT_LE(*logged, answered + 0.001);

  const EncodableMap& take = Map(stopped);
  const video_test::ClockInPictures pictures = video_test::ReadClockInPictures(Output());
  ASSERT_TRUE(pictures.ok);
  const auto frames = static_cast<int64_t>(pictures.numbers.size());
  // Every frame due is in the file or counted as lost: the frames of a picture the encoder could
  // not take are left out, the picture before them playing on.
  EXPECT_EQ(Get<int64_t>(take, "frameCount"), frames);
  EXPECT_EQ(frames + Get<int64_t>(take, "droppedCount"), std::llround(Get<double>(take, "durationSeconds") * kFps));
  EXPECT_NEAR(Get<double>(take, "durationSeconds"), pictures.length, 0.001);
  // From the logged start (a millisecond of the log's rounding aside) to the stop.
  EXPECT_GE(pictures.length, stop_asked - *logged - kFrame - 0.001);
  EXPECT_LE(pictures.length, stop_answered - pressed + kFrame);

  // The first picture shows the clock as it stood when the take started: drawn before the log
  // said so, and not yet replaced by a later number when the start was pressed.
  ASSERT_TRUE(pictures.numbers.front()) << "the clock cannot be read in the first picture";
  const auto shown = clock.Showing(*pictures.numbers.front());
  ASSERT_TRUE(shown);
  EXPECT_LE(shown->first, *logged + 0.001) << "the first picture shows the screen after the start";
  EXPECT_GE(shown->second, pressed) << "the first picture shows the screen before the press";
}

}  // namespace
}  // namespace orvane
