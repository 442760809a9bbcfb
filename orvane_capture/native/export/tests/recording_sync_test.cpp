// Real takes of a private X server and sound server sink: a scene whose flashes and beeps come
// from one clock, and a tone that must come out whole.
#include <gtest/gtest.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <orvane_capture/native/audio/audio_capture.h>
#include <orvane_capture/native/foundation/clock.h>
#include <orvane_capture/native/test_support/clocked_player.h>
#include <orvane_capture/native/export/export_job.h>
#include <orvane_capture/native/platform/x11/xcb_handles.h>
#include <orvane_capture/native/preview/preview_playback.h>
#include <orvane_capture/native/recording/recording_types.h>
#include <orvane_capture/native/recording/take_recorder.h>
#include <orvane_capture/native/test_support/av_onsets.h>
#include <orvane_capture/native/test_support/cpu_hogs.h>
#include <orvane_capture/native/test_support/player_durations.h>
#include <orvane_capture/native/test_support/real_time_check.h>
#include <orvane_capture/native/test_support/video_x_server.h>

namespace orvane {
namespace {

void SleepUntil(double seconds) {
  timespec at{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// A sink of the test's own at a given rate, loaded on the running sound server and unloaded after.
class TestSink {
 public:
  TestSink(const std::string& name, int rate) : name_(name) {
    const std::string command = "pactl load-module module-null-sink sink_name=" + name + " rate=" +
                                std::to_string(rate) + " 2>/dev/null";
    if (FILE* out = popen(command.c_str(), "r")) {
      if (fscanf(out, "%d", &module_) != 1) module_ = -1;
      pclose(out);
    }
  }
  ~TestSink() {
    if (module_ >= 0) std::system(("pactl unload-module " + std::to_string(module_)).c_str());
  }
  bool loaded() const { return module_ >= 0; }
  std::string monitor() const { return name_ + ".monitor"; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int module_ = -1;
};

// When a preview of `path` presents each picture that turns white (its time in the take is one of
// `pictures`) and when it plays each sound that starts after a silence, from the monitor of the
// default sink that previews play on. A picture is presented when the playhead reaches its time:
// the instant is read from the playhead itself where the picture is handed out, so that this
// thread's own lateness on a busy machine does not count.
struct Presented {
  bool ok = false;
  std::vector<double> flashes;
  std::vector<double> beeps;
};

Presented PlayInPreview(const std::string& path, const std::vector<double>& pictures) {
  Presented presented;
  std::mutex lock;
  double last_loud = -1;
  AudioCapture heard;
  const bool hearing = heard.Start("system-audio", [&](const float* samples, uint32_t frames, double seconds) {
    std::lock_guard guard(lock);
    for (uint32_t f = 0; f < frames; ++f) {
      if (std::fabs(samples[static_cast<size_t>(f) * heard.channels()]) <= 0.2f) continue;
      const double at = seconds + static_cast<double>(f) / heard.sampleRate();
      if (at - last_loud > 0.05) presented.beeps.push_back(at);
      last_loud = at;
    }
  });
  if (!hearing) return presented;
  int error = 0;
  auto playback = PreviewPlayback::Open(path, std::make_shared<std::atomic<bool>>(false), &error);
  if (!playback || !playback->Start()) return presented;
  playback->Play();
  bool light = false;
  const double deadline = NowSeconds() + 4 * playback->duration() + 5;
  for (;;) {
    const double position = playback->Position();
    const double now = NowSeconds();
    if (position >= playback->duration() - 0.02 || now >= deadline) break;
    if (FramePtr frame = playback->TakeDueFrame(position)) {
      const bool white = frame->data[0][0] > 128;
      const size_t k = presented.flashes.size();
      if (white && !light && k < pictures.size()) presented.flashes.push_back(now - (position - pictures[k]));
      light = white;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  heard.Stop();
  playback.reset();
  std::lock_guard guard(lock);
  presented.ok = NowSeconds() < deadline;
  return presented;
}

class RecordingSync : public ::testing::Test {
 protected:
  RecordingSync() {
    folder_ = std::filesystem::temp_directory_path() /
              ("orvane-sync-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  ~RecordingSync() override {
    std::filesystem::remove_all(folder_);
    if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
  }

  // A screen of the test's own, small by default so that grabbing it costs next to nothing, with
  // a window over all of it.
  bool UseOwnScreen(int width = 320, int height = 240) {
    if (const char* display = std::getenv("DISPLAY")) display_ = display;
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    if (!server_.Start("Xvfb", {"-screen", "0", size, "-nolisten", "tcp"}, (folder_ / "xvfb.log").string())) {
      return false;
    }
    setenv("DISPLAY", server_.Display().c_str(), 1);
    connection_ = XcbConnect(server_.Display().c_str(), nullptr);
    if (!connection_ || xcb_connection_has_error(connection_.get())) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data;
    window_ = video_test::ShowColouredWindow(connection_.get(), screen, 0, 0, width, height, 0x000000);
    return true;
  }
  void Paint(uint32_t rgb) { video_test::Recolour(connection_.get(), window_, rgb); }

  std::string In(const char* name) const { return (folder_ / name).string(); }

  // A take of the whole screen, without the cursor, with the sound of `sink`.
  StartOptions TakeOf(const TestSink& sink, int fps, const char* name) const {
    StartOptions options;
    options.fps = fps;
    options.captureCursor = false;
    options.excludeSelf = false;
    options.audioSourceId = sink.monitor();
    options.outputPath = In(name);
    return options;
  }

  std::filesystem::path folder_;
  std::string display_;
  video_test::XServerProcess server_;
  XcbConnectionPtr connection_;
  xcb_window_t window_ = 0;
};

// Flashes on screen and beeps into a sink of the test's own, on one clock.
struct Scene {
  int flashes;
  double spacing;       // between one beep's start and the next
  double lead;          // how long before its beep a flash is drawn
  double playerBuffer;  // how far ahead of the sink the player writes
  int drawnInTime;      // flashes that must be drawn before their frame time for the take to count
};

// Records a take of flashes and beeps that share the scene's clock: each beep starts at one of the
// take's frame times (the take tells its first picture's time through a retake mark) and its flash
// is drawn `lead` before, so that this frame shows it first however late the grab comes within the
// pacer's lag. The player's buffer lets the sink rewind, so that the server holds its monitor's
// sound back, as with most programs. A take that the scene itself could not keep to its clock (its
// player ran dry, or too few flashes were drawn before their frame times on a busy machine) is
// recorded again; `inTime()` then tells which flashes were. False when no take could be recorded.
class FlashScene : public RecordingSync {
 protected:
  static constexpr int kAttempts = 3;

  const std::vector<bool>& inTime() const { return in_time_; }
  // When each beep starts, in seconds from the take's first picture.
  const std::vector<double>& beepTimes() const { return beep_times_; }

  bool RecordFlashes(int fps, const Scene& scene, std::string& path, std::optional<RecordingTake>& take) {
    missed_time_ = false;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
      bool kept_time = false;
      RecordFlashesOnce(fps, scene, path, take, kept_time);
      if (!take) return false;  // stopped by a failed assertion
      if (kept_time) return true;
      std::filesystem::remove(path);
      std::filesystem::remove(take->metadataPath);
      take.reset();
    }
    missed_time_ = true;
    return false;
  }

  // The last RecordFlashes failed because the scene could not keep its own clock.
  bool missedTime() const { return missed_time_; }

 private:
  void RecordFlashesOnce(int fps, const Scene& scene, std::string& path, std::optional<RecordingTake>& take,
                         bool& kept_time) {
    if (!connection_) {
      ASSERT_TRUE(UseOwnScreen());
    }
    Paint(0x000000);
    TestSink sink("orvane_sync_" + std::to_string(fps), 48000);
    ASSERT_TRUE(sink.loaded());

    constexpr double kBeep = 0.15;
    std::vector<double> beeps;
    std::atomic<bool> scheduled{false};
    audio_test::ClockedPlayer player(
        sink.name(), 48000,
        [&](double t) -> float {
          if (!scheduled) return 0;
          for (const double beep : beeps) {
            if (t >= beep && t < beep + kBeep) return 0.8f * static_cast<float>(std::sin(2 * M_PI * 1000 * (t - beep)));
          }
          return 0;
        },
        scene.playerBuffer);
    ASSERT_FALSE(player.failed());
    // A new sink plays what it rendered ahead before it had any stream first.
    for (int i = 0; i < 500 && !player.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(player.ready());

    TakeRecorder recorder;
    const StartOptions options = TakeOf(sink, fps, "take.mp4");
    Interruption error;
    ASSERT_TRUE(recorder.StartTake(options, path, error)) << error.message;
    std::optional<double> mark;
    for (int i = 0; i < 200 && !mark; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      mark = recorder.MarkRetake();
    }
    ASSERT_TRUE(mark);
    const double video_start = NowSeconds() - *mark;
    // The first beep comes once the player has written ahead what comes before it.
    const double first = NowSeconds() + std::max(0.8, scene.playerBuffer + 0.3) - video_start;
    for (int k = 0; k < scene.flashes; ++k) {
      beeps.push_back(video_start + std::ceil((first + scene.spacing * k) * fps) / fps);
    }
    player.Watch();
    scheduled = true;
    beep_times_.clear();
    for (const double beep : beeps) beep_times_.push_back(beep - video_start);
    in_time_.clear();
    for (const double beep : beeps) {
      SleepUntil(beep - scene.lead);
      Paint(0xffffff);
      const double drawn = NowSeconds();
      in_time_.push_back(drawn < beep);
      // A flash drawn late still lasts as long as its beep.
      SleepUntil(std::max(beep, drawn) + kBeep - scene.lead);
      Paint(0x000000);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    take = recorder.StopTake(error);
    ASSERT_TRUE(take) << error.message;
    kept_time = std::count(in_time_.begin(), in_time_.end(), true) >= scene.drawnInTime && !player.Spoiled();
  }

  std::vector<bool> in_time_;
  std::vector<double> beep_times_;
  bool missed_time_ = false;
};

struct SyncCase {
  const char* name;
  int fps;
};

void PrintTo(const SyncCase& c, std::ostream* out) { *out << c.name; }

class FlashAndBeep : public FlashScene, public ::testing::WithParamInterface<SyncCase> {
 protected:
  static constexpr int kFlashes = 6;
  // A flash and its beep are 5 ms apart at most.
  static constexpr double kSyncTolerance = 0.005;

  // Runs `check` on a recorded take of flashes and beeps and the flashes found in it, as a check of
  // real time.
  void WithFlashes(const std::function<void(const std::string&, const RecordingTake&, const AllOnsets&)>& check) {
    real_time_test::RunOnTime(kSyncTolerance, [&] {
      std::string path;
      std::optional<RecordingTake> take;
      if (!RecordFlashes(GetParam().fps, Scene{kFlashes, 0.45, 0.006, 0.1, kFlashes}, path, take)) {
        if (missedTime()) ADD_FAILURE() << "the scene could not keep its own clock in " << kAttempts << " takes";
        return;
      }
      EXPECT_EQ(take->droppedCount, 0);
      const AllOnsets in_take = FindAllOnsets(path);
      ASSERT_EQ(in_take.pictures.size(), static_cast<size_t>(kFlashes));
      check(path, *take, in_take);
    });
  }
};

// From the file alone: each beep starts with its flash, in the take and in an export with cuts.
TEST_P(FlashAndBeep, EachBeepStartsWithItsFlashInTheTakeAndInAnExportWithCuts) {
  WithFlashes([&](const std::string& path, const RecordingTake& take, const AllOnsets& in_take) {
    ASSERT_EQ(in_take.sounds.size(), static_cast<size_t>(kFlashes));
    for (int k = 0; k < kFlashes; ++k) {
      EXPECT_NEAR(in_take.sounds[k], in_take.pictures[k], kSyncTolerance) << "flash " << k;
    }

    // Cuts between the flashes: the second and the fourth go, the others stay together.
    const double origin = in_take.firstPicture;
    const auto at = [&](int k) { return in_take.pictures[k] - origin; };
    ExportSettings settings;
    settings.resolution = ExportResolution::hd720;
    settings.segments = {{0, at(1) - 0.2}, {at(2) - 0.2, at(3) - 0.2}, {at(4) - 0.2, take.durationSeconds}};
    settings.outputPath = In("export.mp4");
    ExportJob job(path, take.metadataPath, settings);
    ExportedFile exported;
    std::string code, message;
    ASSERT_TRUE(job.Run(exported, code, message)) << message;
    const AllOnsets in_export = FindAllOnsets(exported.videoPath);
    ASSERT_EQ(in_export.pictures.size(), 4u);
    ASSERT_EQ(in_export.sounds.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_NEAR(in_export.sounds[k], in_export.pictures[k], kSyncTolerance) << "flash " << k;
    }
  });
}

// A preview of the take presents each flash as its beep is heard.
TEST_P(FlashAndBeep, EachFlashIsPresentedAsItsBeepIsHeardInThePreview) {
  WithFlashes([&](const std::string& path, const RecordingTake&, const AllOnsets& in_take) {
    std::vector<double> pictures;
    for (const double picture : in_take.pictures) pictures.push_back(picture - in_take.firstPicture);
    const Presented in_preview = PlayInPreview(path, pictures);
    ASSERT_TRUE(in_preview.ok);
    ASSERT_EQ(in_preview.flashes.size(), static_cast<size_t>(kFlashes));
    ASSERT_EQ(in_preview.beeps.size(), static_cast<size_t>(kFlashes));
    for (int k = 0; k < kFlashes; ++k) {
      EXPECT_NEAR(in_preview.beeps[k], in_preview.flashes[k], kSyncTolerance) << "flash " << k;
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Rates, FlashAndBeep, ::testing::Values(SyncCase{"at_30", 30}, SyncCase{"at_60", 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// A busy loop on every core while it lives, each of which ends by itself after `limit` seconds.
class BusyCores {
 public:
  explicit BusyCores(double limit) {
    const double until = NowSeconds() + limit;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
      loops_.emplace_back([this, until] {
        while (!stop_.load(std::memory_order_relaxed) && NowSeconds() < until) {
        }
      });
    }
  }
  ~BusyCores() {
    stop_ = true;
    for (std::thread& loop : loops_) loop.join();
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> loops_;
};

// Beside a busy loop on every core, where the recorder's threads wait for their turn and read the
// sound late: in a take with a beep at each second, each beep's sound lies within a frame period of
// its time on the scene's clock, and so of its flash. A flash shows where its picture landed, which
// a busy machine may leave a frame or two off: their offsets are printed, and the flashes are held to
// two frame periods on average (the scene's own late flashes left out).
TEST_F(FlashScene, EachBeepLiesWithinAFramePeriodOfItsFlashBesideBusyLoops) {
  constexpr int kFps = 30;
  constexpr int kBeeps = 8;
  constexpr double kFrame = 1.0 / kFps;
  std::string path;
  std::optional<RecordingTake> take;
  {
    BusyCores busy(120);
    // Each flash drawn half a frame ahead, so that the scene's lateness and the grab's may each take
    // up to half a frame; a player half a second ahead, so that it does not run dry.
    const bool recorded = RecordFlashes(kFps, Scene{kBeeps, 1.0, 0.5 * kFrame, 0.5, kBeeps / 2}, path, take);
    if (!recorded && missedTime()) {
      GTEST_SKIP() << "the machine could not keep time: in " << kAttempts
                   << " takes the scene's player ran dry or it drew most flashes after their frames";
    }
    ASSERT_TRUE(recorded);
  }
  const AllOnsets onsets = FindAllOnsets(path);
  ASSERT_EQ(onsets.sounds.size(), static_cast<size_t>(kBeeps));
  for (int k = 0; k < kBeeps; ++k) {
    EXPECT_NEAR(onsets.sounds[k] - onsets.firstPicture, beepTimes()[k], kFrame) << "beep " << k;
  }
  ASSERT_EQ(onsets.pictures.size(), static_cast<size_t>(kBeeps));
  double sum = 0;
  int counted = 0;
  std::printf("beeps after their flashes (ms):");
  for (int k = 0; k < kBeeps; ++k) {
    const double offset = onsets.sounds[k] - onsets.pictures[k];
    std::printf(inTime()[k] ? " %.1f" : " (%.1f, drawn late)", offset * 1000);
    if (!inTime()[k]) continue;
    sum += std::fabs(offset);
    ++counted;
  }
  std::printf("\n");
  EXPECT_LE(sum / counted, 2 * kFrame);
}

struct ToneCase {
  int rate;
  bool prepared;  // the sound opened ahead of the start, as the recorder does while a source is chosen
};

std::string ToneName(const ToneCase& c) { return "at_" + std::to_string(c.rate) + (c.prepared ? "_prepared" : ""); }
void PrintTo(const ToneCase& c, std::ostream* out) { *out << ToneName(c); }

class ContinuousTone : public RecordingSync, public ::testing::WithParamInterface<ToneCase> {};

// A tone that plays before, during and after a 20 s take, on a sound server sink of each rate:
// the take's sound has it from its first picture to its last, without a hole.
TEST_P(ContinuousTone, IsWholeFromTheFirstPictureToTheLast) {
  const int rate = GetParam().rate;
  ASSERT_TRUE(UseOwnScreen());
  TestSink sink("orvane_tone_" + std::to_string(rate), rate);
  ASSERT_TRUE(sink.loaded());
  // A player with a buffer deep enough not to run dry on a busy machine.
  FILE* player = popen(("pacat --playback --latency-msec=250 --format=float32le --channels=1 --rate=" +
                        std::to_string(rate) + " --device=" + sink.name() + " 2>/dev/null").c_str(), "w");
  ASSERT_NE(player, nullptr);
  std::atomic<bool> playing{true};
  std::thread feeder([&] {
    std::vector<float> second(rate);
    for (int64_t n = 0; playing; n += rate) {
      for (int i = 0; i < rate; ++i) second[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * (n + i) / rate));
      if (fwrite(second.data(), sizeof(float), second.size(), player) != second.size()) break;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  // A plain recorder of the same source beside the take: a hole that the source itself has (a
  // player that ran dry on a busy machine) is in its recording too.
  const std::string reference = In("reference.raw");
  FILE* started = popen(("parec --latency-msec=20 --format=float32le --channels=1 --rate=" + std::to_string(rate) +
                         " --device=" + sink.monitor() + " > '" + reference + "' 2>/dev/null & echo $!")
                            .c_str(),
                        "r");
  ASSERT_NE(started, nullptr);
  int listener = 0;
  ASSERT_EQ(fscanf(started, "%d", &listener), 1);
  pclose(started);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  TakeRecorder recorder;
  const StartOptions options = TakeOf(sink, 30, "tone.mp4");
  if (GetParam().prepared) {
    recorder.PrepareSound(options.audioSourceId);
    std::this_thread::sleep_for(std::chrono::seconds(2));
  }
  std::string path;
  Interruption error;
  ASSERT_TRUE(recorder.StartTake(options, path, error)) << error.message;
  std::this_thread::sleep_for(std::chrono::seconds(20));
  const auto take = recorder.StopTake(error);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  playing = false;
  feeder.join();
  pclose(player);
  kill(listener, SIGTERM);
  std::vector<float> referenced;
  if (FILE* raw = fopen(reference.c_str(), "rb")) {
    float chunk[1024];
    size_t got;
    while ((got = fread(chunk, sizeof(float), 1024, raw)) > 0) referenced.insert(referenced.end(), chunk, chunk + got);
    fclose(raw);
  }
  // Runs quieter than the tone's crossings, longer than 1 ms, in seconds all together.
  double source_quiet = 0;
  for (size_t i = 0, run = 0; i <= referenced.size(); ++i) {
    if (i < referenced.size() && std::fabs(referenced[i]) <= 0.05f) {
      ++run;
      continue;
    }
    if (run > static_cast<size_t>(rate / 1000)) source_quiet += static_cast<double>(run) / rate;
    run = 0;
  }
  ASSERT_TRUE(take) << error.message;
  EXPECT_TRUE(take->hasAudio);

  // Every stretch quieter than the tone's crossings, from the first picture on.
  AVFormatContext* format = nullptr;
  ASSERT_GE(avformat_open_input(&format, path.c_str(), nullptr, nullptr), 0);
  avformat_find_stream_info(format, nullptr);
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  ASSERT_GE(index, 0);
  const AVStream* stream = format->streams[index];
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  AVCodecContext* decoder = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(decoder, stream->codecpar);
  decoder->pkt_timebase = stream->time_base;
  ASSERT_GE(avcodec_open2(decoder, codec, nullptr), 0);
  const AllOnsets ends = FindAllOnsets(path);
  double first_loud = -1;
  double quiet_since = -1;
  double longest_quiet = 0;
  double longest_at = 0;
  double take_quiet = 0;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto scan = [&] {
    while (avcodec_receive_frame(decoder, frame) >= 0) {
      const double start = frame->best_effort_timestamp * av_q2d(stream->time_base);
      const auto* left = reinterpret_cast<const float*>(frame->data[0]);
      for (int s = 0; s < frame->nb_samples; ++s) {
        const double t = start + static_cast<double>(s) / frame->sample_rate;
        if (t < ends.firstPicture || t >= ends.pictureEnd) continue;
        if (std::fabs(left[s]) > 0.05f) {
          if (first_loud < 0) first_loud = t;
          if (quiet_since >= 0 && t - quiet_since > 0.001) take_quiet += t - quiet_since;
          if (quiet_since >= 0 && t - quiet_since > longest_quiet) {
            longest_quiet = t - quiet_since;
            longest_at = quiet_since - ends.firstPicture;
          }
          quiet_since = -1;
        } else if (quiet_since < 0) {
          quiet_since = t;
        }
      }
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == index) {
      avcodec_send_packet(decoder, packet);
      scan();
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(decoder, nullptr);
  scan();
  if (quiet_since >= 0 && ends.pictureEnd - quiet_since > longest_quiet) {
    longest_quiet = ends.pictureEnd - quiet_since;
    longest_at = quiet_since - ends.firstPicture;
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);

  EXPECT_GE(first_loud, ends.firstPicture);
  // The sound is placed within the 5 ms that picture and sound may be apart.
  EXPECT_LT(first_loud - ends.firstPicture, 0.005) << "the start is missing";
  // Every hole of the take is one of the source's.
  EXPECT_GT(referenced.size(), static_cast<size_t>(20 * rate));
  EXPECT_LE(take_quiet, source_quiet + 0.001) << "a hole in the sound: " << longest_quiet << " s at " << longest_at
                                              << " s; the source had " << source_quiet << " s of holes";
  EXPECT_NEAR(ends.soundEnd, ends.pictureEnd, 1.0 / 30);
  EXPECT_NEAR(ends.pictureEnd - ends.firstPicture, take->durationSeconds, 1.0 / 30);
}

INSTANTIATE_TEST_SUITE_P(Rates, ContinuousTone,
                         ::testing::Values(ToneCase{44100, false}, ToneCase{48000, false}, ToneCase{48000, true}),
                         [](const auto& info) { return ToneName(info.param); });

// A take of a full HD screen that changes at every frame, beside twice as many busy threads as
// cores, with a tone before, during and after it: the encoder falls behind, and still the take's
// sound ends with its picture (within one sound frame of 1024 samples) and the picture lasts as
// long as the take says, each stream's length read from the file.
class LateEncoder : public RecordingSync {};

TEST_F(LateEncoder, TheSoundEndsWithThePictureWhateverTheEncoderHasLeftAtTheStop) {
  constexpr int kFps = 60;
  constexpr double kSoundFrame = 1024.0 / 48000;
  ASSERT_TRUE(UseOwnScreen(1920, 1080));
  TestSink sink("orvane_late_encoder", 48000);
  ASSERT_TRUE(sink.loaded());
  audio_test::ClockedPlayer player(sink.name(), 48000,
                                   [](double t) { return 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * t)); });
  ASSERT_FALSE(player.failed());
  for (int i = 0; i < 500 && !player.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(player.ready());

  TakeRecorder recorder;
  std::string path;
  Interruption error;
  std::optional<RecordingTake> take;
  {
    testing_load::CpuHogs hogs(testing_load::CpuHogs::Doubled());
    ASSERT_TRUE(recorder.StartTake(TakeOf(sink, kFps, "late.mp4"), path, error)) << error.message;
    const double end = NowSeconds() + 4;
    for (uint32_t k = 0; NowSeconds() < end; ++k) {
      Paint((k % 2 != 0 ? 0xffffff : 0x000000) ^ (k * 0x10203));
      std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    take = recorder.StopTake(error);
  }
  ASSERT_TRUE(take) << error.message;
  ASSERT_TRUE(take->hasAudio);
  const auto picture = media_test::FfprobeStreamSpan(path, "v:0");
  const auto sound = media_test::FfprobeStreamSpan(path, "a:0");
  ASSERT_TRUE(picture && sound);
  std::printf("picture %.3f s, sound ends %+.1f ms from it; %lld frames written, %lld lost\n", picture->length(),
              (sound->end - picture->end) * 1000, static_cast<long long>(take->frameCount),
              static_cast<long long>(take->droppedCount));
  EXPECT_NEAR(sound->end, picture->end, kSoundFrame);
  EXPECT_NEAR(picture->length(), take->durationSeconds, 0.001);
  EXPECT_EQ(media_test::DecodedVideoFrames(path), take->frameCount);
  EXPECT_EQ(take->frameCount + take->droppedCount, std::llround(take->durationSeconds * kFps));
}

}  // namespace
}  // namespace orvane
