// A take of the whole screen at 1920x1080 and 60 fps through the recorder, beside
// `ffmpeg -f x11grab ... -c:v libx264 -preset superfast` recording the same scene with the same
// libx264 settings and fragmented MP4, with and without the system sound (the monitor of the sound
// server's default sink, a tone playing into it). Each side runs as a process of its own, counted
// whole from its start to its end, in three rounds whose order alternates; the files are decoded to
// count the pictures written, the different pictures shown and the longest freeze. One line per
// figure, as the median of the rounds and their spread. Then sound against picture: a flash and a
// beep at each second, in takes made on a quiet machine and beside busy loops on every core, read
// back from the file: how far each beep lies from its flash, how much longer the sound lasts than
// the picture, and how long the stop held its caller and took to answer.
#include <signal.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <cstring>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include <orvane_capture/native/test_support/av_onsets.h>
#include "bench_support.h"
#include "scene.h"
#include <orvane_capture/native/foundation/clock.h>
#include <orvane_capture/native/test_support/clocked_player.h>
#include <orvane_capture/native/test_support/cpu_hogs.h>
#include <orvane_capture/native/foundation/media_types.h>
#include <orvane_capture/native/platform/x11/xcb_handles.h>
#include <orvane_capture/native/test_support/player_durations.h>
#include <orvane_capture/native/recording/recording_types.h>
#include <orvane_capture/native/recording/rewrite_budget.h>
#include <orvane_capture/native/foundation/take_metadata.h>
#include <orvane_capture/native/recording/take_recorder.h>
#include <orvane_capture/native/recording/take_rewrite.h>

namespace orvane {
namespace {

constexpr int kFps = 60;
constexpr const char* kSystemSound = "system-audio";

int Seconds() {
  const char* seconds = std::getenv("ORVANE_BENCH_SECONDS");
  const int value = seconds != nullptr ? std::atoi(seconds) : 0;
  return value > 0 ? value : 10;
}

// Where the take child keeps the settings libx264 announces, which the take's file does not carry.
std::string X264SettingsPath(const std::string& take) { return take + ".x264"; }

std::string settingsPath;

// As quiet as the ffmpeg side, which runs with -loglevel error, but for libx264's settings line.
void KeepX264Settings(void* object, int level, const char* format, va_list arguments) {
  char line[4096];
  std::vsnprintf(line, sizeof line, format, arguments);
  if (level <= AV_LOG_ERROR) std::fputs(line, stderr);
  if (std::strstr(line, "264 - core") == nullptr) return;
  (void)object;
  if (FILE* file = std::fopen(settingsPath.c_str(), "w")) {
    std::fputs(line, file);
    std::fclose(file);
  }
}

// Where the take child writes how long its stop held the caller and how long it took to answer.
std::string StopTimesPath(const std::string& take) { return take + ".stop"; }

// The take child: records the screen, with the system sound when `sound`, for `seconds` from the
// moment the take has started.
int RecordTake(const std::string& path, int seconds, bool sound) {
  settingsPath = X264SettingsPath(path);
  av_log_set_callback(KeepX264Settings);
  TakeRecorder recorder;
  StartOptions options;
  options.fps = kFps;
  options.excludeSelf = false;
  options.outputPath = path;
  if (sound) options.audioSourceId = kSystemSound;
  std::string videoPath;
  Interruption error;
  if (!recorder.StartTake(options, videoPath, error)) {
    std::fprintf(stderr, "record_bench: %s\n", error.message.c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  std::promise<std::optional<RecordingTake>> outcome;
  double answered = 0;
  const double asked = NowSeconds();
  recorder.StopTake([&](std::optional<RecordingTake> take, const Interruption& told) {
    answered = NowSeconds();
    error = told;
    outcome.set_value(std::move(take));
  });
  const double held = NowSeconds() - asked;
  const auto take = outcome.get_future().get();
  if (!take || take->frameCount == 0 || (sound && !take->hasAudio)) {
    std::fprintf(stderr, "record_bench: the take failed: %s\n", error.message.c_str());
    return 1;
  }
  // The copy with the index first goes on behind the answer; the recorder waits for it as it ends.
  recorder.Shutdown();
  const double rewritten = ReadTakeLayout(path) == TakeLayout::kPlain ? NowSeconds() - asked : -1;
  if (FILE* file = std::fopen(StopTimesPath(path).c_str(), "w")) {
    std::fprintf(file, "%f %f %f\n", held, answered - asked, rewritten);
    std::fclose(file);
  }
  return 0;
}

struct Case {
  const char* name;
  bench::Scene scene;
  bool sound;
  double cpuTarget;  // CPU per frame due, project / ffmpeg
};

const Case kCases[] = {
    {"full motion", bench::Scene::fullMotion, false, 0.90},
    {"typical desktop", bench::Scene::desktop, false, 0.75},
    {"typical desktop with system sound", bench::Scene::desktop, true, 0.75},
};

// The source of the system sound for ffmpeg: the monitor of the default sink, as the recorder takes.
std::optional<std::string> SinkMonitor() {
  std::string sink;
  const bool ok = ReadChildOutput({"pactl", "get-default-sink"}, [&sink](const uint8_t* data, size_t size) {
    sink.append(reinterpret_cast<const char*>(data), size);
  });
  while (!sink.empty() && (sink.back() == '\n' || sink.back() == ' ')) sink.pop_back();
  if (!ok || sink.empty()) return std::nullopt;
  return sink + ".monitor";
}

// A tone played into the default sink while this object lives, so that the monitor carries sound.
class TonePlayer {
 public:
  TonePlayer() {
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_ = Spawn({"ffmpeg", "-nostdin", "-loglevel", "quiet", "-re", "-f", "lavfi", "-i",
                  "sine=frequency=440:sample_rate=48000", "-ac", "2", "-f", "pulse", "orvane-bench"},
                 actions);
  }
  ~TonePlayer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;
  bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

std::vector<std::string> FfmpegWords(const std::string& path, int seconds, const std::optional<std::string>& monitor) {
  const char* display = std::getenv("DISPLAY");
  const std::string rate = std::to_string(VideoBitRate(kWidth, kHeight, kFps, 2));
  std::vector<std::string> words{"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y",
                                 "-f", "x11grab", "-framerate", std::to_string(kFps), "-video_size",
                                 std::to_string(kWidth) + "x" + std::to_string(kHeight), "-draw_mouse", "1", "-i",
                                 std::string(display != nullptr ? display : ":0") + "+0,0"};
  if (monitor) {
    for (const std::string& word : {std::string("-f"), std::string("pulse"), std::string("-i"), *monitor}) {
      words.push_back(word);
    }
  }
  // The take's encoder: High profile at the take's constant bit rate, a key frame every two seconds,
  // key frames as IDR pictures; its sound AAC at 48 kHz, 192 kb/s in stereo.
  for (const std::string& word :
       {std::string("-t"), std::to_string(seconds), std::string("-c:v"), std::string("libx264"), std::string("-preset"),
        std::string("superfast"), std::string("-profile:v"), std::string("high"), std::string("-forced-idr"),
        std::string("1"), std::string("-b:v"), rate, std::string("-minrate"), rate, std::string("-maxrate"), rate,
        std::string("-bufsize"), rate, std::string("-g"), std::to_string(2 * kFps), std::string("-pix_fmt"),
        std::string("nv12")}) {
    words.push_back(word);
  }
  if (monitor) {
    for (const char* word : {"-c:a", "aac", "-b:a", "192k", "-ar", "48000", "-ac", "2"}) words.emplace_back(word);
  } else {
    words.emplace_back("-an");
  }
  for (const char* word : {"-movflags", "+frag_keyframe+empty_moov+default_base_moof"}) words.emplace_back(word);
  words.push_back(path);
  return words;
}

// One side's recording in one round.
struct Side {
  ChildRun run;
  bench::FrameTally tally;
  uint64_t painted = 0;  // pictures the scene painted while this side recorded
  uint64_t skipped = 0;
  std::string x264;      // the libx264 settings its file was encoded with
};

Side Record(const bench::ScenePainter& painter, bench::Scene scene, std::vector<std::string> words,
            const std::string& path) {
  Side side;
  const uint64_t painted = painter.painted();
  const uint64_t skipped = painter.skipped();
  side.run = RunChild(OnBenchCores(std::move(words)));
  side.painted = painter.painted() - painted;
  side.skipped = painter.skipped() - skipped;
  if (side.run.ok) side.tally = bench::TallyFrames(path, scene);
  return side;
}

void Remove(const std::string& path) {
  std::filesystem::remove(path);
  std::filesystem::path sidecar(path);
  std::filesystem::remove(sidecar.replace_extension(".orvane.json"));
}

// The spread of one figure of a side over the rounds.
template <typename Figure>
Spread Over(const std::vector<Side>& rounds, Figure figure) {
  std::vector<double> values;
  for (const Side& side : rounds) values.push_back(figure(side));
  return SpreadOf(std::move(values));
}

double CpuPerFrameDue(const Side& side, int64_t due) { return side.run.cpuSeconds * 1000 / static_cast<double>(due); }

void PrintSide(const char* name, const char* who, const std::vector<Side>& rounds, int64_t due) {
  const double seconds = static_cast<double>(due) / kFps;
  const Spread cpuPerDue = Over(rounds, [due](const Side& s) { return CpuPerFrameDue(s, due); });
  const Spread cpuPerDistinct = Over(rounds, [](const Side& s) {
    return s.tally.distinct > 0 ? s.run.cpuSeconds * 1000 / static_cast<double>(s.tally.distinct) : 0.0;
  });
  std::printf("%s: %s: %s ms CPU per frame due, %s ms CPU per distinct picture\n", name, who,
              Shown(cpuPerDue).c_str(), Shown(cpuPerDistinct).c_str());
  std::printf("%s: %s: %s distinct pictures of %lld due, longest hold %s pictures, %s written, %s unreadable\n",
              name, who, Shown(Over(rounds, [](const Side& s) { return double(s.tally.distinct); }), "%.0f").c_str(),
              static_cast<long long>(due),
              Shown(Over(rounds, [](const Side& s) { return double(s.tally.longestHold); }), "%.0f").c_str(),
              Shown(Over(rounds, [](const Side& s) { return double(s.tally.written); }), "%.0f").c_str(),
              Shown(Over(rounds, [](const Side& s) { return double(s.tally.unreadable); }), "%.0f").c_str());
  std::printf("%s: %s: %s Mb/s, peak RSS %s MB, %s s wall\n", name, who,
              Shown(Over(rounds, [seconds](const Side& s) { return double(s.tally.fileBytes) * 8 / seconds / 1e6; }),
                    "%.1f")
                  .c_str(),
              Shown(Over(rounds, [](const Side& s) { return double(s.run.peakKilobytes) / 1024; }), "%.1f").c_str(),
              Shown(Over(rounds, [](const Side& s) { return s.run.wallSeconds; })).c_str());
  std::printf("%s: %s: the scene painted %s pictures meanwhile and skipped %s it was late for\n", name, who,
              Shown(Over(rounds, [](const Side& s) { return double(s.painted); }), "%.0f").c_str(),
              Shown(Over(rounds, [](const Side& s) { return double(s.skipped); }), "%.0f").c_str());
}

bool BenchCase(const Case& bench) {
  const int seconds = Seconds();
  const int64_t due = static_cast<int64_t>(seconds) * kFps;
  std::optional<std::string> monitor;
  std::optional<TonePlayer> tone;
  if (bench.sound) {
    monitor = SinkMonitor();
    if (!monitor) {
      std::fprintf(stderr, "record_bench: %s: no sound server answers (scripts/bench starts one)\n", bench.name);
      return false;
    }
    tone.emplace();
    if (!tone->running()) {
      std::fprintf(stderr, "record_bench: %s: the tone could not be played into the default sink\n", bench.name);
      return false;
    }
  }
  // Twice the recording rate: each frame a recorder writes should show a picture of its own.
  const bench::ScenePainter painter(bench.scene, 2 * kFps);
  if (!painter.running()) {
    std::fprintf(stderr, "record_bench: the %s scene could not be painted\n", bench.name);
    return false;
  }
  const std::string ourPath = Scratch() + "/bench-take.mp4";
  const std::string theirPath = Scratch() + "/bench-ffmpeg.mp4";
  std::vector<Side> ours;
  std::vector<Side> theirs;
  std::string x264;
  for (int round = 0; round < kRounds; ++round) {
    const auto project = [&] {
      ours.push_back(Record(painter, bench.scene,
                            {SelfPath(), "--take", ourPath, std::to_string(seconds), bench.sound ? "sound" : "silent"},
                            ourPath));
    };
    const auto ffmpeg = [&] {
      theirs.push_back(Record(painter, bench.scene, FfmpegWords(theirPath, seconds, monitor), theirPath));
    };
    RunInRoundOrder(round, project, ffmpeg);
    if (round == 0) x264 = CompareX264Settings(X264SettingsPath(ourPath), theirPath);
    std::filesystem::remove(X264SettingsPath(ourPath));
    Remove(ourPath);
    Remove(theirPath);
    if (!ours.back().run.ok || !ours.back().tally.ok || !theirs.back().run.ok || !theirs.back().tally.ok) {
      std::fprintf(stderr, "record_bench: a %s recording failed (project %d/%d, ffmpeg %d/%d)\n", bench.name,
                   ours.back().run.ok, ours.back().tally.ok, theirs.back().run.ok, theirs.back().tally.ok);
      return false;
    }
  }
  const char* cores = std::getenv("ORVANE_BENCH_CORES");
  std::printf("%s, %dx%d at %d fps for %d s, on cores %s, %s; median (least-most):\n", bench.name, kWidth, kHeight,
              kFps, seconds, cores != nullptr ? cores : "any", kRoundOrder);
  PrintSide(bench.name, "project take", ours, due);
  PrintSide(bench.name, "ffmpeg x11grab libx264 superfast", theirs, due);
  std::printf("%s: libx264 settings of both files: %s\n", bench.name, x264.c_str());
  const auto cpu = [due](const Side& s) { return CpuPerFrameDue(s, due); };
  const double cpuRatio = Ratio(Over(ours, cpu).median, Over(theirs, cpu).median);
  std::printf("%s: CPU per frame due, project / ffmpeg: %.2f (target: at most %.2f: %s)\n", bench.name, cpuRatio,
              bench.cpuTarget, Verdict(cpuRatio <= bench.cpuTarget));
  const auto rss = [](const Side& s) { return static_cast<double>(s.run.peakKilobytes); };
  const double rssRatio = Ratio(Over(ours, rss).median, Over(theirs, rss).median);
  // No target: libx264 alone, with the same settings, holds most of both sides' memory.
  std::printf("%s: peak RSS, project / ffmpeg: %.2f\n", bench.name, rssRatio);
  // Every frame due shows a picture of its own in every round: none dropped, none repeated.
  int64_t fewest = due;
  int64_t longest = 0;
  for (const Side& side : ours) {
    fewest = std::min(fewest, side.tally.distinct);
    longest = std::max(longest, side.tally.longestHold);
  }
  std::printf("%s: the take holds %d fps at %dx%d on cores %s: at least %lld distinct pictures of %lld due, longest "
              "hold %lld (target: a picture of its own for every frame due, none held: %s)\n",
              bench.name, kFps, kWidth, kHeight, cores != nullptr ? cores : "any", static_cast<long long>(fewest),
              static_cast<long long>(due), static_cast<long long>(longest),
              Verdict(fewest >= due - 1 && longest <= 1));
  std::fflush(stdout);
  return true;
}

// The sidecar rewritten after fragments during a take holds the whole cursor path: what one
// rewrite costs after 30 s, 10 min and 1 h of a cursor always moving, and how often it then comes.
void BenchSidecar() {
  const std::string path = Scratch() + "/bench-take.orvane.json";
  for (const int seconds : {30, 600, 3600}) {
    TakeMetadata metadata;
    metadata.version = 6;
    metadata.generator = "Orvane";
    metadata.durationSeconds = seconds;
    metadata.cursorSampleRateHz = 60;
    metadata.display = {1, kWidth, kHeight, 1.0};
    for (int i = 0; i < seconds * 60; ++i) {
      metadata.cursor.push_back({i / 60.0 + 0.0013, 960.0 + 700 * std::cos(i * 0.01), 540.0 + 350 * std::sin(i * 0.01)});
    }
    const double started = ThreadCpuSeconds();
    if (!WriteTakeMetadata(metadata, path)) return;
    const double cost = ThreadCpuSeconds() - started;
    RewriteBudget budget(kSidecarRewriteShare);
    budget.Spent(0, cost);
    double next = 0.5;  // fragments come every half second
    while (!budget.Due(next)) next += 0.5;
    std::printf("sidecar after %d s of take: one rewrite %.1f ms CPU, rewritten every %.1f s (a fragment each half "
                "second)\n",
                seconds, cost * 1000, next);
  }
  std::filesystem::remove(path);
  std::fflush(stdout);
}

// A window in the top left corner of the screen that turns white at each second and a beep played
// into the default sink at the same instant, by the sound server's own clock, while this object
// lives.
class FlashesAndBeeps {
 public:
  static constexpr double kBeep = 0.15;
  // The flash is drawn this much ahead, so that the frame of its beep's time shows it.
  static constexpr double kLead = 0.006;

  explicit FlashesAndBeeps(const std::string& sink)
      : first_(std::ceil(NowSeconds()) + 1),
        player_(sink, 48000, [this](double t) -> float {
          const double since = t - first_;
          if (since < 0 || since - std::floor(since) >= kBeep) return 0;
          return 0.8f * static_cast<float>(std::sin(2 * M_PI * 1000 * since));
        }) {
    connection_ = XcbConnect(nullptr, nullptr);
    if (!connection_ || xcb_connection_has_error(connection_.get()) || player_.failed()) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data;
    window_ = xcb_generate_id(connection_.get());
    const uint32_t values[] = {0x000000, 1};
    xcb_create_window(connection_.get(), XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 96, 96, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    xcb_map_window(connection_.get(), window_);
    xcb_flush(connection_.get());
    thread_ = std::thread([this] { Run(); });
  }
  ~FlashesAndBeeps() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
  }
  FlashesAndBeeps(const FlashesAndBeeps&) = delete;
  FlashesAndBeeps& operator=(const FlashesAndBeeps&) = delete;
  bool running() const { return thread_.joinable(); }
  bool playing() const { return player_.ready(); }

 private:
  void Paint(uint32_t rgb) {
    const uint32_t values[] = {rgb};
    xcb_change_window_attributes(connection_.get(), window_, XCB_CW_BACK_PIXEL, values);
    xcb_clear_area(connection_.get(), 0, window_, 0, 0, 0, 0);
    xcb_flush(connection_.get());
  }
  static void SleepUntil(double seconds) {
    timespec at{static_cast<time_t>(seconds), static_cast<long>((seconds - std::floor(seconds)) * 1e9)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
    }
  }
  void Run() {
    for (double beep = first_; running_; beep += 1) {
      SleepUntil(beep - kLead);
      Paint(0xffffff);
      SleepUntil(beep + kBeep - kLead);
      Paint(0x000000);
    }
  }

  const double first_;
  audio_test::ClockedPlayer player_;
  XcbConnectionPtr connection_;
  xcb_window_t window_ = 0;
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// What one take with flashes and beeps shows, read back from its file.
struct SoundAgainstPicture {
  bool ok = false;
  double soundMinusPicture = 0;  // where the sound track ends, from where the picture's ends
  std::vector<double> offsets;    // each beep's start minus its flash's
  double held = 0;                // how long the stop held its caller
  double answered = 0;            // how long the stop took to answer
};

SoundAgainstPicture RecordFlashesAndBeeps(const std::string& path, int seconds) {
  SoundAgainstPicture figures;
  const ChildRun run = RunChild(OnBenchCores({SelfPath(), "--take", path, std::to_string(seconds), "sound"}));
  FILE* times = std::fopen(StopTimesPath(path).c_str(), "r");
  if (!run.ok || times == nullptr) return figures;
  const bool timed = std::fscanf(times, "%lf %lf", &figures.held, &figures.answered) == 2;
  std::fclose(times);
  const AllOnsets onsets = FindAllOnsets(path);
  // Each flash with the beep that starts nearest to it.
  for (const double flash : onsets.pictures) {
    double nearest = INFINITY;
    for (const double beep : onsets.sounds) nearest = std::fabs(beep - flash) < std::fabs(nearest) ? beep - flash : nearest;
    if (std::isfinite(nearest)) figures.offsets.push_back(nearest);
  }
  // Both tracks end together when the sound holds nothing from after the take's last picture.
  const auto picture = media_test::FfprobeStreamSpan(path, "v:0");
  const auto sound = media_test::FfprobeStreamSpan(path, "a:0");
  if (picture && sound) figures.soundMinusPicture = sound->end - picture->end;
  figures.ok = timed && !figures.offsets.empty() && picture && sound;
  return figures;
}

bool BenchSoundAgainstPicture() {
  const int seconds = Seconds();
  const std::optional<std::string> monitor = SinkMonitor();
  if (!monitor) {
    std::fprintf(stderr, "record_bench: sound against picture: no sound server answers\n");
    return false;
  }
  const std::string sink = monitor->substr(0, monitor->size() - std::strlen(".monitor"));
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  const std::string path = Scratch() + "/bench-flashes.mp4";
  bool ok = true;
  for (const bool busy : {false, true}) {
    const bench::ScenePainter painter(bench::Scene::fullMotion, 2 * kFps);
    const FlashesAndBeeps scene(sink);
    for (int i = 0; i < 500 && scene.running() && !scene.playing(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!painter.running() || !scene.running() || !scene.playing()) {
      std::fprintf(stderr, "record_bench: sound against picture: the scene could not be shown or played\n");
      return false;
    }
    std::vector<SoundAgainstPicture> rounds;
    for (int round = 0; round < kRounds; ++round) {
      std::optional<testing_load::CpuHogs> hogs;
      if (busy) hogs.emplace(cores);
      rounds.push_back(RecordFlashesAndBeeps(path, seconds));
      hogs.reset();
      Remove(path);
      std::filesystem::remove(StopTimesPath(path));
      std::filesystem::remove(X264SettingsPath(path));
      if (!rounds.back().ok) {
        std::fprintf(stderr, "record_bench: sound against picture: a take could not be read back\n");
        return false;
      }
    }
    std::vector<double> offsets;
    double mean = 0;
    for (const SoundAgainstPicture& r : rounds) {
      for (const double offset : r.offsets) offsets.push_back(offset * 1000);
    }
    for (const double offset : offsets) mean += offset / static_cast<double>(offsets.size());
    const auto over = [&rounds](double SoundAgainstPicture::*figure, double scale) {
      std::vector<double> values;
      for (const SoundAgainstPicture& r : rounds) values.push_back(r.*figure * scale);
      return Shown(SpreadOf(std::move(values)), "%.1f");
    };
    const char* how = busy ? "beside a busy loop on every core" : "quiet";
    std::printf("sound against picture, %s, full motion at %dx%d and %d fps, %d s takes, flash and beep each second, "
                "%d rounds; median (least-most):\n",
                how, kWidth, kHeight, kFps, seconds, kRounds);
    std::printf("sound against picture, %s: beep minus flash over %zu beeps: mean %.1f ms, spread %s ms "
                "(a flash shows in the first frame after it is drawn: up to a frame period of %.1f ms late)\n",
                how, offsets.size(), mean, Shown(SpreadOf(offsets), "%.1f").c_str(), 1000.0 / kFps);
    std::printf("sound against picture, %s: sound ends %s ms after the picture (one sound frame is 21.3 ms)\n",
                how, over(&SoundAgainstPicture::soundMinusPicture, 1000).c_str());
    std::printf("sound against picture, %s: the stop held its caller %s ms and answered after %s ms\n", how,
                over(&SoundAgainstPicture::held, 1000).c_str(), over(&SoundAgainstPicture::answered, 1000).c_str());
    std::fflush(stdout);
  }
  return ok;
}

// The stop after takes of the typical desktop with the system sound: how long it held its caller
// and took to answer, and when the copy with the index first, behind the answer, had replaced the
// take. Takes of 10 s and 3 min are recorded; one of 30 min, made with ffmpeg from one recorded
// group of pictures copied over and over in fragments as a take's, is rewritten alone.
bool BenchStop() {
  const bench::ScenePainter painter(bench::Scene::desktop, 2 * kFps);
  if (!painter.running()) {
    std::fprintf(stderr, "record_bench: stop: the desktop scene could not be painted\n");
    return false;
  }
  const std::string path = Scratch() + "/bench-stop.mp4";
  for (const int seconds : {10, 180}) {
    const ChildRun run = RunChild(OnBenchCores({SelfPath(), "--take", path, std::to_string(seconds), "sound"}));
    double held = 0, answered = 0, rewritten = 0;
    FILE* times = std::fopen(StopTimesPath(path).c_str(), "r");
    const bool timed = times != nullptr && std::fscanf(times, "%lf %lf %lf", &held, &answered, &rewritten) == 3;
    if (times != nullptr) std::fclose(times);
    const auto pictures = media_test::FfprobeStreamSpan(path, "v:0");
    Remove(path);
    std::filesystem::remove(StopTimesPath(path));
    std::filesystem::remove(X264SettingsPath(path));
    if (!run.ok || !timed || !pictures) {
      std::fprintf(stderr, "record_bench: stop: the %d s take failed\n", seconds);
      return false;
    }
    std::printf("stop after a %d s take (typical desktop with system sound, %dx%d at %d fps): held the caller "
                "%.0f ms, answered after %.0f ms (target: within 2000 ms); index first %.2f s after the stop, "
                "behind the answer\n",
                seconds, kWidth, kHeight, kFps, held * 1000, answered * 1000, rewritten);
  }
  const std::string group = Scratch() + "/bench-stop-group.mp4";
  const std::string made = Scratch() + "/bench-stop-30min.mp4";
  const bool group_made =
      RunChild({"ffmpeg", "-loglevel", "error", "-y", "-f", "x11grab", "-framerate", std::to_string(kFps),
                "-video_size", std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i",
                std::getenv("DISPLAY"), "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "2",
                "-c:v", "libx264", "-preset", "superfast", "-g", std::to_string(2 * kFps), "-pix_fmt", "yuv420p",
                "-b:v", "6M", "-c:a", "aac", "-ac", "2", group})
          .ok;
  const bool long_made =
      group_made && RunChild({"ffmpeg", "-loglevel", "error", "-y", "-stream_loop", "899", "-i", group, "-c", "copy",
                              "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-frag_duration", "500000",
                              made})
                        .ok;
  std::filesystem::remove(group);
  if (!long_made) {
    std::fprintf(stderr, "record_bench: stop: the 30 min take could not be made\n");
    return false;
  }
  const auto size = std::filesystem::file_size(made);
  // The program closed 0.5 s into the copy: how long the close waits for the copy to stop.
  std::atomic<bool> give_up{false};
  double closed = 0;
  std::thread closer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    closed = NowSeconds();
    give_up = true;
  });
  const TakeRewrite left = RewriteWithIndexFirst(made, &give_up);
  const double close_waited = NowSeconds() - closed;
  closer.join();
  const double started = NowSeconds();
  const TakeRewrite rewrite = RewriteWithIndexFirst(made);
  const double took = NowSeconds() - started;
  const auto pictures = media_test::FfprobeStreamSpan(made, "v:0");
  Remove(made);
  if (rewrite != TakeRewrite::kRewritten || !pictures) {
    std::fprintf(stderr, "record_bench: stop: the 30 min take could not be rewritten\n");
    return false;
  }
  std::printf("stop after a 30 min take (made, %.0f s of picture, %.0f MB): the copy with its index first takes "
              "%.2f s, behind the answer, which waits for none of it\n",
              pictures->length(), static_cast<double>(size) / 1e6, took);
  std::printf("program closed 0.5 s into that copy: the copy stopped %.0f ms after the close (%s), left to the "
              "next start\n",
              close_waited * 1000, left == TakeRewrite::kLeft ? "given up" : "not given up: ended first");
  std::fflush(stdout);
  return true;
}

int Run() {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "record_bench: DISPLAY is not set\n");
    return 1;
  }
  // ORVANE_BENCH_SCENE="full motion", "typical desktop", "typical desktop with system sound",
  // "sound against picture" or "stop" runs that case alone, to repeat one.
  const char* only = std::getenv("ORVANE_BENCH_SCENE");
  bool ok = true;
  for (const Case& bench : kCases) {
    if (only == nullptr || std::string(only) == bench.name) ok = BenchCase(bench) && ok;
  }
  if (only == nullptr || std::string(only) == "sound against picture") ok = BenchSoundAgainstPicture() && ok;
  if (only == nullptr || std::string(only) == "stop") ok = BenchStop() && ok;
  if (only == nullptr) BenchSidecar();
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--take") {
    return orvane::RecordTake(argv[2], std::atoi(argv[3]), std::string(argv[4]) == "sound");
  }
  return orvane::Run();
}
