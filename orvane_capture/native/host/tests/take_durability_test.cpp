#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include <orvane_capture/native/capture/gpu_device.h>
#include <orvane_capture/native/foundation/json_value.h>
#include <orvane_capture/native/foundation/paths.h>
#include <orvane_capture/native/recording/take_journal.h>
#include <orvane_capture/native/foundation/take_metadata.h>
#include <orvane_capture/native/recording/take_rewrite.h>
#include <orvane_capture/native/recording/take_writer.h>
#include "capture_fixture.h"
#include <orvane_capture/native/test_support/cpu_hogs.h>
#include <orvane_capture/native/test_support/player_durations.h>

extern char** environ;

namespace orvane {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;

constexpr int kFps = 30;
constexpr double kFragmentSeconds = 1.0;
// The frames the encoder holds before it delivers them: its threads and B-frames.
constexpr int64_t kEncoderDelayFrames = 24;
constexpr const char* kChildOutput = "ORVANE_KILLED_TAKE_OUTPUT";
constexpr const char* kChildMoving = "ORVANE_KILLED_TAKE_MOVING";

template <typename T>
T Get(const EncodableMap& map, const char* key) {
  const auto* value = map.Find(key);
  const T* typed = value != nullptr ? value->GetIf<T>() : nullptr;
  return typed != nullptr ? *typed : T{};
}

// Paints random coloured blocks over part of the screen until stopped: pictures that change
// every frame and do not compress to nothing.
class MovingPicture {
 public:
  MovingPicture() : thread_([this] { Run(); }) {}
  ~MovingPicture() {
    running_ = false;
    thread_.join();
  }

 private:
  void Run() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) != 0) {
      xcb_disconnect(c);
      return;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {0x202020, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 800, 600, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    std::mt19937 random(7);
    while (running_) {
      for (int i = 0; i < 300; ++i) {
        const uint32_t colour = random() & 0xFFFFFF;
        xcb_change_gc(c, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t block{static_cast<int16_t>(random() % 780), static_cast<int16_t>(random() % 580), 20, 20};
        xcb_poly_fill_rectangle(c, window, gc, 1, &block);
      }
      xcb_flush(c);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    xcb_disconnect(c);
  }

  std::atomic<bool> running_{true};
  std::thread thread_;
};

// This test program again, running only `test` with its standard output on `out`; -1 when it
// cannot start. The child gets this process's environment as it is now.
pid_t SpawnSelf(const std::string& test, int out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=" + test;
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = -1;
  const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? child : -1;
}

// What the recording child said before it was killed.
struct ChildReport {
  std::mutex lock;
  bool started = false;
  double elapsed = 0;  // the take's recorded seconds, last told
  int64_t written = 0;  // the frames handed to the encoder, last told
  std::vector<double> marks;
};

// A take of the system sound at kFps through the real plugin, run for as long as a test needs.
class TakeTest : public testing::CapturePluginTest {
 protected:
  MethodResponse StartWithSound(const std::string& output = {}) {
    EncodableMap arguments{{"fps", kFps}, {"audioSourceId", "system-audio"}};
    if (!output.empty()) arguments.Set(EncodableValue("outputPath"), EncodableValue(output));
    return Call("startRecording", arguments);
  }
  // Runs the platform thread until the take has recorded `seconds`; the seconds recorded.
  double RecordUntil(double seconds) {
    double recorded = 0;
    for (int i = 0; i < 2000 && recorded < seconds; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      host.RunUntilIdle();
      recorded = Get<double>(*Call("snapshot").value().GetIf<EncodableMap>(), "elapsedSeconds");
    }
    return recorded;
  }
  // Runs the platform thread until the stopped take `video` has been rewritten with its index first
  // and left the journal, behind the stop's answer; a minute at most.
  bool AwaitRewrite(const std::string& video) {
    const auto listed = [&video] {
      const JsonValue journal = ReadJsonFile(TakeJournal());
      return std::any_of(journal.Items().begin(), journal.Items().end(),
                         [&video](const JsonValue& entry) { return entry.Get("video").Text() == video; });
    };
    for (int i = 0; i < 6000 && (ReadTakeLayout(video) != TakeLayout::kPlain || listed()); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      host.RunUntilIdle();
    }
    return ReadTakeLayout(video) == TakeLayout::kPlain && !listed();
  }
  // The one take "recoverPending" offers, which must be `video`'s, salvaged; none when it offers
  // no take or more.
  std::optional<EncodableMap> RecoveredTake(const std::string& video) {
    const MethodResponse recovered = Call("recoverPending");
    EXPECT_EQ(recovered.kind(), MethodResponse::Kind::success);
    const auto* takes = recovered.value().GetIf<EncodableList>();
    EXPECT_TRUE(takes != nullptr && takes->size() == 1u) << "not one take offered";
    if (takes == nullptr || takes->size() != 1u) return std::nullopt;
    const EncodableMap take = *(*takes)[0].GetIf<EncodableMap>();
    EXPECT_EQ(Get<std::string>(take, "videoPath"), video);
    EXPECT_TRUE(Get<bool>(take, "recovered"));
    return take;
  }
};

// The child: records a take with the system sound through the real plugin, marks retakes and tells
// its progress on standard output, until the test kills it.
class KilledTakeChild : public testing::CapturePluginTest {};

TEST_F(KilledTakeChild, RecordsUntilKilled) {
  const char* output = std::getenv(kChildOutput);
  if (output == nullptr) GTEST_SKIP() << "run by KilledTake in a child process";
  std::optional<MovingPicture> moving;
  if (std::getenv(kChildMoving) != nullptr) moving.emplace();
  Listen();
  const MethodResponse started = Call("startRecording", EncodableMap{{"fps", kFps},
                                                                     {"outputPath", std::string(output)},
                                                                     {"audioSourceId", "system-audio"}});
  ASSERT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
  std::printf("child: started\n");
  std::fflush(stdout);
  const double marks_at[] = {1.0, 2.5, 5.0};
  size_t next_mark = 0;
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    host.RunUntilIdle();
    const EncodableMap state = *Call("snapshot").value().GetIf<EncodableMap>();
    const double elapsed = Get<double>(state, "elapsedSeconds");
    std::printf("child: written %lld\n", static_cast<long long>(Get<int64_t>(state, "frameCount")));
    std::printf("child: elapsed %.3f\n", elapsed);
    if (next_mark < std::size(marks_at) && elapsed >= marks_at[next_mark]) {
      const MethodResponse marked = Call("markRetake");
      if (const double* t = marked.value().GetIf<double>()) std::printf("child: marked %.6f\n", *t);
      ++next_mark;
    }
    std::fflush(stdout);
  }
}

struct KillCase {
  const char* name;
  bool moving;
  double kill_after;  // seconds of recorded take
  bool busy = false;  // busy loops on every core leave the encoder behind, frames left out
};
void PrintTo(const KillCase& c, std::ostream* out) { *out << c.name; }

// A take killed with SIGKILL: its file plays up to its last fragment and recovery salvages it with
// what its sidecar held.
class KilledTake : public TakeTest, public ::testing::WithParamInterface<KillCase> {
 protected:
  KilledTake() {
    folder_ = std::filesystem::temp_directory_path() /
              ("orvane-killed-" + std::to_string(::getpid()) + "-" + GetParam().name);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "Videos");
    setenv("XDG_VIDEOS_DIR", (folder_ / "Videos").c_str(), 1);
    RemoveAtEnd(folder_);
  }

  // Starts the child and reads what it tells; kills it once `seconds` of take were recorded.
  void RecordAndKill(const std::string& output, double seconds, ChildReport& report) {
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    setenv(kChildOutput, output.c_str(), 1);
    if (GetParam().moving) setenv(kChildMoving, "1", 1);
    const pid_t child = SpawnSelf("KilledTakeChild.RecordsUntilKilled", out[1]);
    unsetenv(kChildOutput);
    unsetenv(kChildMoving);
    close(out[1]);
    ASSERT_GT(child, 0);

    std::thread reader([&report, fd = out[0]] {
      FILE* stream = fdopen(fd, "r");
      char line[512];
      while (std::fgets(line, sizeof line, stream) != nullptr) {
        double value = 0;
        long long frames = 0;
        std::lock_guard lock(report.lock);
        if (std::sscanf(line, "child: written %lld", &frames) == 1) report.written = frames;
        if (std::strcmp(line, "child: started\n") == 0) report.started = true;
        if (std::sscanf(line, "child: elapsed %lf", &value) == 1) report.elapsed = value;
        if (std::sscanf(line, "child: marked %lf", &value) == 1) report.marks.push_back(value);
      }
      std::fclose(stream);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int>(seconds) + 30);
    for (;;) {
      {
        // A busy machine may leave the encoder behind the take's clock: the kill waits until the
        // encoder has taken in all but the last second as well.
        std::lock_guard lock(report.lock);
        if (report.elapsed >= seconds && report.written >= (seconds - kFragmentSeconds) * kFps + kEncoderDelayFrames) {
          break;
        }
      }
      if (std::chrono::steady_clock::now() > deadline || waitpid(child, nullptr, WNOHANG) == child) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    reader.join();
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended by itself";
    std::lock_guard lock(report.lock);
    ASSERT_TRUE(report.started) << "the child did not start its take";
    ASSERT_GE(report.elapsed, seconds) << "the take did not run long enough";
  }

  std::filesystem::path folder_;
};

// The frames a decoder gets out of the file, as ffprobe counts them.
int64_t DecodedFrames(const std::string& path) {
  const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                              "stream=nb_read_frames -of csv=p=0 '" + path + "' 2>/dev/null";
  FILE* probe = popen(command.c_str(), "r");
  if (probe == nullptr) return -1;
  long long frames = -1;
  if (std::fscanf(probe, "%lld", &frames) != 1) frames = -1;
  pclose(probe);
  return frames;
}

// Rewritten with its index first, a take has one length for every player, its pictures': ffprobe's
// container and streams, GStreamer's discoverer and its demuxer's streams, within a frame; its
// sound ends with its picture within one frame of sound.
void ExpectOneLengthForEveryPlayer(const std::string& video, int64_t frames, double duration, int fps = kFps) {
  const double kFrame = 1.0 / fps;
  constexpr double kSoundFrame = 1024.0 / 48000;
  EXPECT_EQ(ReadTakeLayout(video), TakeLayout::kPlain);
  EXPECT_EQ(DecodedFrames(video), frames);
  const double ffprobe = media_test::FfprobeSeconds(video);
  EXPECT_NEAR(ffprobe, duration, 0.1);
  EXPECT_NEAR(media_test::DiscovererSeconds(video), ffprobe, kFrame);
  const auto pictures = media_test::FfprobeStreamSpan(video, "v:0");
  const auto gstreamer = media_test::GstreamerStreamEnds(video);
  ASSERT_TRUE(pictures && gstreamer);
  EXPECT_NEAR(pictures->length(), duration, kFrame) << "ffprobe's picture";
  EXPECT_NEAR(ffprobe, pictures->end, kFrame) << "ffprobe's container";
  EXPECT_NEAR(gstreamer->video, pictures->end, kFrame) << "GStreamer's picture";
  if (const auto sound = media_test::FfprobeStreamSpan(video, "a:0")) {
    EXPECT_NEAR(sound->end, pictures->end, kSoundFrame) << "ffprobe's sound against its picture";
    EXPECT_NEAR(gstreamer->audio, gstreamer->video, kSoundFrame) << "GStreamer's sound against its picture";
  }
}

TEST_P(KilledTake, PlaysUpToItsLastFragmentAndIsSalvagedWithItsSidecar) {
  const KillCase& c = GetParam();
  const std::string output = (folder_ / "Videos" / "take.mp4").string();
  ChildReport report;
  {
    std::optional<testing_load::CpuHogs> hogs;
    if (c.busy) hogs.emplace(testing_load::CpuHogs::Doubled());
    RecordAndKill(output, c.kill_after, report);
  }
  if (HasFatalFailure()) return;

  const int64_t left = DecodedFrames(output);
  ASSERT_GT(left, 0) << "the file left behind does not play; " << report.written
                     << " frames had been handed to the encoder";

  const std::optional<EncodableMap> recovered = RecoveredTake(output);
  ASSERT_TRUE(recovered);
  const EncodableMap& take = *recovered;
  // The take keeps the pictures that have their sound, of those the file had whole.
  const int64_t decoded = DecodedFrames(output);
  EXPECT_EQ(Get<int64_t>(take, "frameCount"), decoded);
  EXPECT_LE(decoded, left);
  const double played = static_cast<double>(decoded) / kFps;
  // Only the fragment being filled was lost, and what the encoder still held.
  EXPECT_LE(report.written - decoded, kFps * kFragmentSeconds + kEncoderDelayFrames)
      << "more than one fragment was lost: " << report.written << " frames had been handed to the encoder";
  EXPECT_LE(decoded, report.written);
  // As long as its pictures: frames the encoder could not take leave holes in their times.
  const double duration = Get<double>(take, "durationSeconds");
  EXPECT_GE(duration, played - 1e-6);
  EXPECT_LE(duration, report.elapsed);
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");
  ExpectOneLengthForEveryPlayer(output, decoded, duration);
  // Even a take killed in its first seconds keeps what reached the disk half a second after each
  // half second was made, its sound with it.
  const auto sound = media_test::FfprobeStreamSpan(output, "a:0");
  ASSERT_TRUE(sound) << "the salvaged take has no sound";
  EXPECT_GE(duration, std::min(0.5, c.kill_after - 1.0));
  EXPECT_GE(sound->length(), std::min(0.5, c.kill_after - 1.0));

  const std::optional<TakeMetadata> sidecar = ReadTakeMetadata(Get<std::string>(take, "metadataPath"));
  ASSERT_TRUE(sidecar) << "the salvaged take has no sidecar";
  EXPECT_NEAR(sidecar->durationSeconds, duration, 1e-6);
  ASSERT_FALSE(sidecar->cursor.empty());
  EXPECT_LE(sidecar->cursor.back().t, duration);
  // Rewritten at each fragment, the sidecar is at most a fragment behind the file.
  EXPECT_GE(sidecar->cursor.back().t, duration - kFragmentSeconds - 0.3);
  for (const TakeMarker& marker : sidecar->markers) EXPECT_LE(marker.t, duration);
  for (const double mark : report.marks) {
    if (mark > duration - kFragmentSeconds - 0.3) continue;
    const bool kept = std::any_of(sidecar->markers.begin(), sidecar->markers.end(),
                                  [mark](const TakeMarker& m) { return std::abs(m.t - mark) < 1e-6; });
    EXPECT_TRUE(kept) << "the retake mark at " << mark << " s was lost";
  }
}

INSTANTIATE_TEST_SUITE_P(Takes, KilledTake,
                         ::testing::Values(KillCase{"StillAt3s", false, 3}, KillCase{"StillAt7s", false, 7},
                                           KillCase{"MovingAt3s", true, 3}, KillCase{"MovingAt7s", true, 7},
                                           KillCase{"MovingAt1_5s", true, 1.5},
                                           KillCase{"MovingBesideBusyLoopsAt1_5s", true, 1.5, true},
                                           KillCase{"MovingBesideBusyLoopsAt5s", true, 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A take killed the moment its start is answered, its first picture just taken: its journal entry,
// whose way to the disk comes after that picture, is still found by the next start, which lets it go.
class KilledAtItsFirstPicture : public TakeTest {
 protected:
  KilledAtItsFirstPicture() {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "Videos");
    RemoveAtEnd(folder_);
  }

  std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("orvane-killed-at-start-" + std::to_string(::getpid()));
  testing::VideosFolderFor videos_{folder_ / "Videos"};
};

TEST_F(KilledAtItsFirstPicture, IsStillListedInTheJournal) {
  const std::filesystem::path takes = folder_ / "Videos" / "Orvane";
  const std::string output = (takes / "take.mp4").string();
  std::filesystem::create_directories(takes);
  int out[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  setenv(kChildOutput, output.c_str(), 1);
  const pid_t child = SpawnSelf("KilledTakeChild.RecordsUntilKilled", out[1]);
  unsetenv(kChildOutput);
  close(out[1]);
  ASSERT_GT(child, 0);
  FILE* stream = fdopen(out[0], "r");
  char line[512];
  bool started = false;
  while (!started && std::fgets(line, sizeof line, stream) != nullptr) started = std::strcmp(line, "child: started\n") == 0;
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  std::fclose(stream);
  ASSERT_TRUE(started) << "the child did not start its take";
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_TRUE(JournalLists(output)) << "the take killed at its first picture left no journal entry";
  // Too short to play, it is let go: whatever it left is offered or deleted, and the journal is empty.
  const MethodResponse recovered = Call("recoverPending");
  EXPECT_EQ(recovered.kind(), MethodResponse::Kind::success);
  const auto* offered = recovered.value().GetIf<EncodableList>();
  ASSERT_NE(offered, nullptr);
  if (offered->empty()) {
    EXPECT_FALSE(std::filesystem::exists(output));
  }
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");
}

constexpr const char* kChildKilledAt = "ORVANE_REWRITE_KILLED_AT";

// The child: records a take through the real plugin and stops it; the stop's rewrite ends the
// process with SIGKILL at the step the test names, where a crash or a power cut could.
class RewriteKilledChild : public TakeTest {};

TEST_F(RewriteKilledChild, StopsAndDiesDuringTheRewrite) {
  const char* output = std::getenv(kChildOutput);
  const char* killed_at = std::getenv(kChildKilledAt);
  if (output == nullptr || killed_at == nullptr) GTEST_SKIP() << "run by RewriteKilledTake in a child process";
  const bool in_place = std::strcmp(killed_at, "in-place") == 0;
  static std::atomic<int> packets{0};
  ObserveRewrites([in_place](RewriteStep step) {
    if (in_place ? step == RewriteStep::kInPlace : ++packets == 60) raise(SIGKILL);
  });
  MovingPicture moving;
  Listen();
  const MethodResponse started = StartWithSound(output);
  ASSERT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
  ASSERT_GE(RecordUntil(3.0), 3.0);
  Call("stopRecording");
  // The rewrite runs on behind the answer, until the kill.
  std::this_thread::sleep_for(std::chrono::seconds(60));
  ADD_FAILURE() << "the stop's rewrite ran to its end";
}

struct RewriteKillCase {
  const char* name;
  const char* killed_at;  // "copy": halfway through the copy; "in-place": once the copy took the take's place
  TakeLayout left;        // the take's file as the kill left it
};
void PrintTo(const RewriteKillCase& c, std::ostream* out) { *out << c.name; }

// The program dies while a stopped take is rewritten with its index first: its stop was never
// answered, so the next start recovers the take, rewrites it and offers it.
class RewriteKilledTake : public TakeTest, public ::testing::WithParamInterface<RewriteKillCase> {
 protected:
  RewriteKilledTake() {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "Videos");
    RemoveAtEnd(folder_);
  }

  std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                  ("orvane-rewrite-killed-" + std::to_string(::getpid()) + "-" + GetParam().name);
  testing::VideosFolderFor videos_{folder_ / "Videos"};
};

TEST_P(RewriteKilledTake, IsRecoveredRewrittenAndOfferedAtTheNextStart) {
  const RewriteKillCase& c = GetParam();
  const std::filesystem::path takes = folder_ / "Videos" / "Orvane";
  const std::string output = (takes / "take.mp4").string();
  std::filesystem::create_directories(takes);
  setenv(kChildOutput, output.c_str(), 1);
  setenv(kChildKilledAt, c.killed_at, 1);
  const pid_t child = SpawnSelf("RewriteKilledChild.StopsAndDiesDuringTheRewrite", STDOUT_FILENO);
  unsetenv(kChildOutput);
  unsetenv(kChildKilledAt);
  ASSERT_GT(child, 0);
  int status = 0;
  for (int i = 0; i < 9000 && waitpid(child, &status, WNOHANG) != child; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (kill(child, 0) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child did not die in its stop's rewrite";
  EXPECT_EQ(ReadTakeLayout(output), c.left);
  EXPECT_TRUE(JournalLists(output)) << "the take left the journal before its rewrite was in place";

  const std::optional<EncodableMap> recovered = RecoveredTake(output);
  ASSERT_TRUE(recovered);
  const EncodableMap& take = *recovered;
  EXPECT_EQ(Get<std::string>(take, "interruptionCode"), "app_terminating");
  const double duration = Get<double>(take, "durationSeconds");
  EXPECT_GE(duration, 3.0 - 1.0 / kFps);
  ExpectOneLengthForEveryPlayer(output, Get<int64_t>(take, "frameCount"), duration);
  const std::optional<TakeMetadata> sidecar = ReadTakeMetadata(Get<std::string>(take, "metadataPath"));
  ASSERT_TRUE(sidecar) << "the recovered take has no sidecar";
  EXPECT_NEAR(sidecar->durationSeconds, duration, 1e-6);
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");
  // Nothing of the copy is left beside the take.
  for (const auto& file : std::filesystem::directory_iterator(takes)) {
    EXPECT_EQ(file.path().string().find(".partiel"), std::string::npos) << file.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Takes, RewriteKilledTake,
                         ::testing::Values(RewriteKillCase{"DuringTheCopy", "copy", TakeLayout::kFinishedFragments},
                                           RewriteKillCase{"OnceInPlace", "in-place", TakeLayout::kPlain}),
                         [](const auto& info) { return std::string(info.param.name); });

// A take stopped beside busy loops on every core, whose late encoder leaves frames out: once
// rewritten behind the stop's answer it has one length in every reader, and its sound ends with its
// picture. Each frame due is written or counted as left out.
class FinishedTake : public TakeTest, public ::testing::WithParamInterface<double> {
 protected:
  std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                  ("orvane-finished-" + std::to_string(::getpid()) + "-" +
                                   std::to_string(static_cast<int>(GetParam())));
  testing::VideosFolderFor videos_{folder_ / "Videos"};
};

TEST_P(FinishedTake, BesideBusyLoopsHasOneLengthInEveryReader) {
  const std::filesystem::path takes = folder_ / "Videos" / "Orvane";
  std::filesystem::create_directories(takes);
  const std::string output = (takes / "take.mp4").string();
  constexpr int kFastFps = 60;
  MovingPicture moving;
  MethodResponse stopped = MethodResponse::Dropped();
  {
    testing_load::CpuHogs hogs(2 * testing_load::CpuHogs::Doubled());
    const MethodResponse started = Call("startRecording", EncodableMap{{"fps", kFastFps},
                                                                       {"outputPath", output},
                                                                       {"audioSourceId", "system-audio"}});
    ASSERT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
    ASSERT_GE(RecordUntil(GetParam()), GetParam());
    stopped = Call("stopRecording");
  }
  ASSERT_EQ(stopped.kind(), MethodResponse::Kind::success) << stopped.error().message;
  const auto& take = *stopped.value().GetIf<EncodableMap>();
  EXPECT_TRUE(Get<bool>(take, "hasAudio"));
  const double duration = Get<double>(take, "durationSeconds");
  const int64_t frames = Get<int64_t>(take, "frameCount");
  EXPECT_EQ(frames + Get<int64_t>(take, "droppedCount"), std::llround(duration * kFastFps));
  ASSERT_TRUE(AwaitRewrite(output));
  ExpectOneLengthForEveryPlayer(output, frames, duration, kFastFps);
  std::printf("take of %.2f s beside busy loops: %lld frames written, %lld left out\n", duration,
              static_cast<long long>(frames), static_cast<long long>(Get<int64_t>(take, "droppedCount")));
}

INSTANTIATE_TEST_SUITE_P(Takes, FinishedTake, ::testing::Values(3.0, 6.0),
                         [](const auto& info) { return "At" + std::to_string(static_cast<int>(info.param)) + "s"; });

struct RemovalCase {
  const char* name;
  bool folder;          // the whole takes folder goes, else only the take's video
  double removed_at;    // seconds into the take
  int times;            // removed again each 1.5 s once it is back
  double stopped_at;    // a stop right after the removal leaves it to the stop to write the take back
  const char* notice;   // none: a file stands where the folder was, and the take cannot come back
};
void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.name; }

// The takes folder, or the take's file, is deleted while the take records: the writer still holds
// the file, which is written back where it was, whole, with its sidecar, and the stop says so.
class RemovedTake : public TakeTest, public ::testing::WithParamInterface<RemovalCase> {
 protected:
  RemovedTake() {
    folder_ = std::filesystem::temp_directory_path() /
              ("orvane-removed-" + std::to_string(::getpid()) + "-" + GetParam().name);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "Videos");
    setenv("XDG_VIDEOS_DIR", (folder_ / "Videos").c_str(), 1);
    RemoveAtEnd(folder_);
  }

  std::filesystem::path folder_;
};

TEST_P(RemovedTake, IsWrittenBackWholeWithItsSidecarAndTheStopSaysSo) {
  const RemovalCase& c = GetParam();
  MovingPicture moving;
  Listen();
  const MethodResponse started = StartWithSound();
  ASSERT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
  const std::string video = *started.value().GetIf<std::string>();
  const std::filesystem::path takes = std::filesystem::path(video).parent_path();
  ASSERT_EQ(takes, folder_ / "Videos" / "Orvane");

  for (int i = 0; i < c.times; ++i) {
    const double at = c.removed_at + 1.5 * i;
    ASSERT_GE(RecordUntil(at), at);
    if (i > 0) {
      ASSERT_TRUE(std::filesystem::exists(video)) << "not written back after disappearance " << i;
    }
    if (c.folder) {
      std::filesystem::remove_all(takes);
    } else {
      std::filesystem::remove(video);
    }
  }
  if (c.notice == nullptr) std::ofstream(takes) << "not a folder";
  ASSERT_FALSE(std::filesystem::exists(video));
  const double recorded = RecordUntil(c.stopped_at);
  ASSERT_GE(recorded, c.stopped_at);
  const MethodResponse stopped = Call("stopRecording");
  if (c.notice == nullptr) {
    // Never told as kept.
    EXPECT_EQ(stopped.error().code, "writer_failed");
    EXPECT_EQ(stopped.error().message, "Le fichier de la prise a disparu pendant l'enregistrement et n'a pas pu "
                                       "être réécrit : la prise est perdue.");
    return;
  }
  ASSERT_EQ(stopped.kind(), MethodResponse::Kind::success) << stopped.error().message;
  const auto& take = *stopped.value().GetIf<EncodableMap>();
  EXPECT_EQ(Get<std::string>(take, "videoPath"), video);
  EXPECT_EQ(take.Find("interruptionCode"), nullptr);
  EXPECT_EQ(Get<std::string>(take, "interruptionMessage"), c.notice);
  EXPECT_TRUE(std::filesystem::exists(video));
  EXPECT_TRUE(events.empty() || std::none_of(events.begin(), events.end(), [](const EncodableMap& event) {
    return Get<std::string>(event, "event") == "interrupted";
  })) << "a missing folder was taken for a full disk";

  // The take lasts up to the stop, each frame written or counted as lost, and every player reads
  // the same length once it is rewritten.
  ASSERT_TRUE(AwaitRewrite(video));
  const int64_t frames = Get<int64_t>(take, "frameCount");
  EXPECT_GE(Get<double>(take, "durationSeconds"), recorded - 0.2);
  EXPECT_EQ(frames + Get<int64_t>(take, "droppedCount"), std::llround(Get<double>(take, "durationSeconds") * kFps));
  ExpectOneLengthForEveryPlayer(video, frames, Get<double>(take, "durationSeconds"));

  const std::optional<TakeMetadata> sidecar = ReadTakeMetadata(Get<std::string>(take, "metadataPath"));
  ASSERT_TRUE(sidecar) << "the take has no sidecar";
  EXPECT_NEAR(sidecar->durationSeconds, Get<double>(take, "durationSeconds"), 1e-6);
  EXPECT_FALSE(sidecar->cursor.empty());
  // The journal lists no take any more (a journal deleted with its folder may stay absent).
  EXPECT_TRUE(ReadJsonFile(TakeJournal()).Items().empty()) << ReadJsonFile(TakeJournal()).Dump(2);
}

constexpr const char* kFolderNotice =
    "Le dossier des prises a disparu pendant l'enregistrement : Orvane l'a recréé et y a réécrit la prise.";
constexpr const char* kFileNotice =
    "Le fichier de la prise a disparu pendant l'enregistrement : Orvane l'a réécrit à son emplacement.";
INSTANTIATE_TEST_SUITE_P(Takes, RemovedTake,
                         ::testing::Values(RemovalCase{"Folder", true, 2.0, 1, 4.5, kFolderNotice},
                                           RemovalCase{"File", false, 2.0, 1, 4.5, kFileNotice},
                                           RemovalCase{"FileTwice", false, 2.0, 2, 5.0, kFileNotice},
                                           RemovalCase{"FileThreeTimes", false, 2.0, 3, 6.5, kFileNotice},
                                           RemovalCase{"FolderTwice", true, 2.0, 2, 5.0, kFolderNotice},
                                           RemovalCase{"FolderJustBeforeTheStop", true, 2.0, 1, 2.0, kFolderNotice},
                                           RemovalCase{"FolderThatCannotBeMadeAgain", true, 2.0, 1, 3.5, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without a Videos folder that can be made, a take goes to the temporary folder, and the user is
// told where it is, since a restart may empty that folder.
class NoVideosFolder : public testing::CapturePluginTest {
 protected:
  // Nothing can be made under a device file, not even by root.
  testing::VideosFolderFor videos_{"/dev/null/Videos"};
};

TEST_F(NoVideosFolder, TheStoppedTakeSaysWhereItWent) {
  const MethodResponse started = Call("startRecording", EncodableMap{{"fps", kFps}});
  ASSERT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
  const std::string video = *started.value().GetIf<std::string>();
  const std::string folder = std::filesystem::path(video).parent_path().string();
  EXPECT_TRUE(TakesInTemporaryFolder(video)) << video;
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const MethodResponse stopped = Call("stopRecording");
  ASSERT_EQ(stopped.kind(), MethodResponse::Kind::success) << stopped.error().message;
  const auto& take = *stopped.value().GetIf<EncodableMap>();
  EXPECT_EQ(take.Find("interruptionCode"), nullptr);
  EXPECT_EQ(Get<std::string>(take, "interruptionMessage"),
            "Le dossier Vidéos n'a pas pu être créé : la prise est enregistrée dans le dossier temporaire " + folder +
                ", qui peut être vidé au redémarrage.");
  std::filesystem::remove(video);
  std::filesystem::remove(Get<std::string>(take, "metadataPath"));
}

// A small filesystem of its own, mounted for the test: an ext4 image on a loop device, else a
// tmpfs. Only root may mount.
class SmallDisk {
 public:
  explicit SmallDisk(const std::filesystem::path& folder) : folder_(folder), mount_(folder / "disk") {
    std::filesystem::create_directories(mount_);
    const std::string image = (folder_ / "disk.img").string();
    if (Run("truncate -s 1300M '" + image + "' && mkfs.ext4 -q -F -m 0 '" + image + "' && mount -o loop '" + image +
            "' '" + mount_.string() + "'")) {
      kind_ = "ext4";
    } else if (Run("mount -t tmpfs -o size=1300m tmpfs '" + mount_.string() + "'")) {
      kind_ = "tmpfs";
    }
  }
  ~SmallDisk() {
    if (!kind_.empty()) Run("umount '" + mount_.string() + "'");
  }

  const std::string& kind() const { return kind_; }
  const std::filesystem::path& path() const { return mount_; }

  // What another program does: takes every byte left.
  void Fill() const {
    const int fd = ::open((mount_ / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::filesystem::space_info space = std::filesystem::space(mount_);
    ::posix_fallocate(fd, 0, static_cast<off_t>(space.available));
    ::lseek(fd, 0, SEEK_END);
    const std::vector<char> block(64 * 1024, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }

 private:
  static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

  std::filesystem::path folder_;
  std::filesystem::path mount_;
  std::string kind_;
};

struct FullDiskCase {
  const char* name;
  bool next_start;  // the program starts again once room is back, else it runs on
};
void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.name; }

class FullDisk : public TakeTest, public ::testing::WithParamInterface<FullDiskCase> {
 protected:
  FullDisk() {
    folder_ = std::filesystem::temp_directory_path() /
              ("orvane-full-disk-" + std::to_string(::getpid()) + "-" + GetParam().name);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  ~FullDisk() override {
    disk_.reset();
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
  std::optional<SmallDisk> disk_;
};

// Another program fills the disk during a take: the take ends as "disk_full" with its file playable
// up to its last fragment and its sidecar written, on that full disk. Once room is back, the take is
// rewritten with its index first, at the next start at the latest, and not offered again.
TEST_P(FullDisk, KeepsWhatWasRecordedWhenAnotherProgramFillsTheDiskAndRewritesItOnceRoomIsBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small filesystem needs root; this test runs as uid " << ::geteuid();
  disk_.emplace(folder_);
  if (disk_->kind().empty()) GTEST_SKIP() << "no loop device or tmpfs could be mounted here";
  std::printf("filesystem: %s\n", disk_->kind().c_str());
  const std::filesystem::path videos = disk_->path() / "Videos";
  std::filesystem::create_directories(videos);
  setenv("XDG_VIDEOS_DIR", videos.c_str(), 1);
  const std::string output = (videos / "take.mp4").string();
  const std::string sidecar = (videos / "take.orvane.json").string();

  MovingPicture moving;
  Listen();
  const MethodResponse started = StartWithSound(output);
  ASSERT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
  const double recorded = RecordUntil(3.0);
  ASSERT_GE(recorded, 3.0);
  disk_->Fill();

  std::optional<EncodableMap> interrupted;
  for (int i = 0; i < 1000 && !interrupted; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.RunUntilIdle();
    for (const EncodableMap& event : events) {
      if (Get<std::string>(event, "event") == "interrupted") interrupted = event;
    }
  }
  ASSERT_TRUE(interrupted) << "the take was not interrupted";
  EXPECT_EQ(Get<std::string>(*interrupted, "code"), "disk_full");
  EXPECT_EQ(Get<std::string>(*interrupted, "message"),
            "Le disque est plein. L'enregistrement s'est arrêté et la prise a été conservée.");
  const auto* kept = interrupted->Find("result");
  ASSERT_NE(kept, nullptr) << "the take was not kept";
  const auto& take = *kept->GetIf<EncodableMap>();

  const int64_t decoded = DecodedFrames(output);
  EXPECT_EQ(Get<int64_t>(take, "frameCount"), decoded);
  // No room for a copy with the index first: the take stays as it was written.
  EXPECT_NE(ReadTakeLayout(output), TakeLayout::kPlain);
  // What was recorded before the disk filled is all there: the space kept ahead took the rest.
  EXPECT_GE(Get<double>(take, "durationSeconds"), recorded - 0.1);
  const std::optional<TakeMetadata> metadata = ReadTakeMetadata(sidecar);
  ASSERT_TRUE(metadata) << "no sidecar";
  EXPECT_FALSE(metadata->cursor.empty());
  // The space the take kept ahead of its file went back to the disk.
  struct stat info {};
  ASSERT_EQ(::stat(output.c_str(), &info), 0);
  EXPECT_LE(info.st_blocks * 512, info.st_size + 64 * 1024);

  // It stays listed for its rewrite alone.
  const std::vector<PendingTake> listed = ListPendingTakes();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].video, output);
  EXPECT_TRUE(listed[0].rewriteOnly);
  std::filesystem::remove(disk_->path() / "filler");
  if (GetParam().next_start) {
    const MethodResponse recovered = Call("recoverPending");
    ASSERT_EQ(recovered.kind(), MethodResponse::Kind::success);
    EXPECT_TRUE(recovered.value().GetIf<EncodableList>()->empty());
  } else {
    for (int i = 0; i < 3000 && ReadTakeLayout(output) != TakeLayout::kPlain; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      host.RunUntilIdle();
    }
  }
  ExpectOneLengthForEveryPlayer(output, decoded, metadata->durationSeconds);
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");
}

INSTANTIATE_TEST_SUITE_P(Takes, FullDisk,
                         ::testing::Values(FullDiskCase{"RewrittenByTheNextStart", true},
                                           FullDiskCase{"RewrittenWhileTheProgramRunsOn", false}),
                         [](const auto& info) { return std::string(info.param.name); });


// A stopped take is answered once its file is finished, and rewritten with its index first behind
// the answer on a worker: however long the take, the window waits for no copy of it.
class StoppedTake : public testing::CapturePluginTest {
 protected:
  StoppedTake() {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "Videos");
    RemoveAtEnd(folder_);
  }

  std::string Start() {
    const MethodResponse started = Call("startRecording", EncodableMap{{"fps", kFps}});
    EXPECT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
    const std::string* video = started.value().GetIf<std::string>();
    return video != nullptr ? *video : std::string();
  }
  // Runs the platform thread until `done` holds, a minute at most (a busy machine is slow, not stuck).
  template <typename Done>
  bool RunUntil(Done done) {
    for (int i = 0; i < 6000 && !done(); ++i) {
      host.RunUntilIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  static bool Listed(const std::string& video) {
    const JsonValue journal = ReadJsonFile(TakeJournal());
    for (const JsonValue& entry : journal.Items()) {
      if (entry.Get("video").Text() == video) return true;
    }
    return false;
  }

  std::filesystem::path folder_ = std::filesystem::temp_directory_path() /
                                  ("orvane-stopped-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  testing::VideosFolderFor videos_{folder_ / "Videos"};
};

TEST_F(StoppedTake, IsAnsweredBeforeItsRewriteWhichReplacesItLater) {
  MovingPicture moving;
  Listen();
  const std::string video = Start();
  ASSERT_FALSE(video.empty());
  std::this_thread::sleep_for(std::chrono::seconds(2));

  // The rewrite is held at its first packet, let go after a while in any case: a stop that waited
  // for it would be answered only then.
  std::mutex holding;
  std::condition_variable changed;
  bool reached = false;
  bool release = false;
  ObserveRewrites([&](RewriteStep) {
    std::unique_lock lock(holding);
    reached = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
  });
  std::optional<MethodResponse> answer;
  capture.InvokeMethod("stopRecording", {}, [&](MethodResponse r) { answer = std::move(r); });
  EXPECT_TRUE(RunUntil([&] {
    std::lock_guard lock(holding);
    return reached && answer.has_value();
  }));
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->kind(), MethodResponse::Kind::success) << answer->error().message;
  const auto& take = *answer->value().GetIf<EncodableMap>();
  EXPECT_EQ(Get<std::string>(take, "videoPath"), video);
  // Meanwhile the take plays whole as its writer finished it, and a crash would find it listed.
  EXPECT_EQ(ReadTakeLayout(video), TakeLayout::kFinishedFragments);
  EXPECT_EQ(DecodedFrames(video), Get<int64_t>(take, "frameCount"));
  EXPECT_TRUE(Listed(video)) << "the take left the journal before its rewrite ended";
  EXPECT_FALSE(Get<bool>(*Call("snapshot").value().GetIf<EncodableMap>(), "isRecording"));
  ASSERT_FALSE(events.empty());
  EXPECT_FALSE(Get<bool>(events.back(), "isRecording"));

  {
    std::lock_guard lock(holding);
    release = true;
  }
  changed.notify_all();
  EXPECT_TRUE(RunUntil([&] { return ReadTakeLayout(video) == TakeLayout::kPlain && !Listed(video); }));
  ObserveRewrites(nullptr);
  EXPECT_EQ(DecodedFrames(video), Get<int64_t>(take, "frameCount"));
}

TEST_F(StoppedTake, ANewTakeStartedDuringTheRewriteIsLeftAlone) {
  MovingPicture moving;
  const std::string first = Start();
  ASSERT_FALSE(first.empty());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  std::optional<MethodResponse> first_answer;
  capture.InvokeMethod("stopRecording", {}, [&](MethodResponse r) { first_answer = std::move(r); });
  const std::string second = Start();
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, first);
  ASSERT_TRUE(RunUntil([&] { return first_answer.has_value(); }));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_TRUE(Listed(second)) << ReadJsonFile(TakeJournal()).Dump(2);
  std::optional<MethodResponse> second_answer;
  capture.InvokeMethod("stopRecording", {}, [&](MethodResponse r) { second_answer = std::move(r); });
  ASSERT_TRUE(RunUntil([&] { return second_answer.has_value(); }));

  for (const auto& [answer, video] : {std::pair{&first_answer, first}, std::pair{&second_answer, second}}) {
    ASSERT_EQ((*answer)->kind(), MethodResponse::Kind::success) << (*answer)->error().message;
    const auto& take = *(*answer)->value().GetIf<EncodableMap>();
    EXPECT_EQ(Get<std::string>(take, "videoPath"), video);
    EXPECT_TRUE(RunUntil([&video] { return ReadTakeLayout(video) == TakeLayout::kPlain && !Listed(video); }))
        << video;
    EXPECT_EQ(DecodedFrames(video), Get<int64_t>(take, "frameCount")) << video;
  }
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");
}

// The program closes while a stopped take's copy with the index first runs: the close does not wait
// for the copy, which is left where it was, and the take, listed still, is rewritten by the next
// start without being offered again, its stop having been answered.
TEST_F(StoppedTake, AProgramClosedDuringItsRewriteLeavesItToTheNextStart) {
  MovingPicture moving;
  const std::string video = Start();
  ASSERT_FALSE(video.empty());
  std::this_thread::sleep_for(std::chrono::seconds(2));
  // Each packet copied takes 40 ms: the whole copy would take seconds.
  std::atomic<int> copied{0};
  std::atomic<bool> slow{true};
  ObserveRewrites([&](RewriteStep step) {
    if (step != RewriteStep::kPacketCopied) return;
    ++copied;
    if (slow) std::this_thread::sleep_for(std::chrono::milliseconds(40));
  });
  std::optional<MethodResponse> answer;
  capture.InvokeMethod("stopRecording", {}, [&](MethodResponse r) { answer = std::move(r); });
  ASSERT_TRUE(RunUntil([&] { return answer.has_value() && copied > 0; }));
  ASSERT_EQ(answer->kind(), MethodResponse::Kind::success) << answer->error().message;
  const int64_t frames = Get<int64_t>(*answer->value().GetIf<EncodableMap>(), "frameCount");

  const auto closing = std::chrono::steady_clock::now();
  host.registrars.Clear();
  plugin = nullptr;
  const double closed = std::chrono::duration<double>(std::chrono::steady_clock::now() - closing).count();
  const int left_at = copied;
  slow = false;
  EXPECT_EQ(ReadTakeLayout(video), TakeLayout::kFinishedFragments);
  EXPECT_EQ(DecodedFrames(video), frames) << "the take does not play whole as its stop left it";
  for (const auto& file : std::filesystem::directory_iterator(std::filesystem::path(video).parent_path())) {
    EXPECT_EQ(file.path().string().find(".partiel"), std::string::npos) << file.path();
  }
  const std::vector<PendingTake> pending = ListPendingTakes();
  ASSERT_EQ(pending.size(), 1u) << ReadJsonFile(TakeJournal()).Dump(2);
  EXPECT_EQ(pending[0].video, video);
  EXPECT_TRUE(pending[0].rewriteOnly) << "the answered take would be offered again";

  copied = 0;
  EXPECT_TRUE(RecoverPendingTakes().empty()) << "the next start offered the answered take again";
  ObserveRewrites(nullptr);
  EXPECT_LT(left_at, copied) << "the close waited for the whole copy (" << closed << " s)";
  EXPECT_EQ(ReadTakeLayout(video), TakeLayout::kPlain);
  EXPECT_EQ(DecodedFrames(video), frames);
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");
  std::printf("the close came back after %.3f s, %d packets of %d copied\n", closed, left_at, copied.load());
}

// A take a crash cut short, written as a take's writer writes it, of `seconds` of changing pictures.
void WriteCutTake(const std::string& path, int seconds) {
  auto writer = std::make_unique<TakeWriter>();
  std::string message;
  ASSERT_TRUE(writer->Create(path, 1280, 720, kFps, std::nullopt, message)) << message;
  ASSERT_TRUE(writer->Begin());
  FramePtr picture = CreateNv12Frame(1280, 720);
  std::mt19937 random(3);
  for (int64_t i = 0; i < int64_t{seconds} * kFps; ++i) {
    ASSERT_GE(av_frame_make_writable(picture.get()), 0);
    for (int y = 0; y < 720; y += 8) std::memset(picture->data[0] + y * picture->linesize[0], random() & 0xFF, 1280);
    ASSERT_TRUE(writer->WriteVideoFrame(*picture, i));
  }
  std::filesystem::copy_file(path, path + ".left");
  writer->Finish(seconds);
  std::filesystem::rename(path + ".left", path);
}

// Recovery rewrites a listed take on the recorder's worker: while the rewrite goes on, the platform
// thread runs and a take starts, and the answer comes with the recovered take once it is rewritten.
TEST_F(StoppedTake, IsRecoveredOnAWorkerWhileThePlatformThreadGoesOn) {
  const std::filesystem::path takes = folder_ / "Videos" / "Orvane";
  std::filesystem::create_directories(takes);
  const std::string cut = (takes / "cut.mp4").string();
  WriteCutTake(cut, 8);
  if (HasFatalFailure()) return;
  ASSERT_EQ(ReadTakeLayout(cut), TakeLayout::kCutFragments);
  AddJournalEntry(cut, ReplaceExtension(cut, ".orvane.json"));

  // The rewrite is held at its first packet, let go after a while in any case: a recovery on the
  // platform thread would hold it until then, answered before the posted task runs.
  std::mutex holding;
  std::condition_variable changed;
  bool reached = false;
  bool release = false;
  ObserveRewrites([&](RewriteStep) {
    std::unique_lock lock(holding);
    reached = true;
    changed.notify_all();
    changed.wait_for(lock, std::chrono::seconds(30), [&] { return release; });
  });
  std::optional<MethodResponse> answer;
  capture.InvokeMethod("recoverPending", {}, [&](MethodResponse r) { answer = std::move(r); });
  bool ran = false;
  plugin->PostToPlatformThread([&ran] { ran = true; });
  EXPECT_TRUE(RunUntil([&] {
    std::lock_guard lock(holding);
    return reached && ran;
  }));
  EXPECT_FALSE(answer) << "recovery was answered before its rewrite ended";
  const std::string running = Start();
  EXPECT_FALSE(running.empty()) << "a take could not start during a recovery";

  {
    std::lock_guard lock(holding);
    release = true;
  }
  changed.notify_all();
  ASSERT_TRUE(RunUntil([&] { return answer.has_value(); }));
  ObserveRewrites(nullptr);
  ASSERT_EQ(answer->kind(), MethodResponse::Kind::success);
  const auto& offered = *answer->value().GetIf<EncodableList>();
  ASSERT_EQ(offered.size(), 1u);
  const auto& take = *offered[0].GetIf<EncodableMap>();
  EXPECT_EQ(Get<std::string>(take, "videoPath"), cut);
  EXPECT_EQ(ReadTakeLayout(cut), TakeLayout::kPlain);
  EXPECT_EQ(DecodedFrames(cut), Get<int64_t>(take, "frameCount"));
  EXPECT_TRUE(Listed(running)) << "recovery dropped the take that started meanwhile";
  EXPECT_FALSE(Listed(cut));
  if (!running.empty()) {
    EXPECT_EQ(Call("stopRecording").kind(), MethodResponse::Kind::success);
  }
}

}  // namespace
}  // namespace orvane
