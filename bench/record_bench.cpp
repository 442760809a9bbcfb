// A take of the whole screen at 1920x1080 and 60 fps through the recorder, beside
// `ffmpeg -f x11grab ... -c:v libx264 -preset superfast` recording the same scene with the same bit
// rate, key-frame interval and fragmented MP4. Each side runs as a process of its own, counted whole
// from its start to its end; the files are decoded to count the pictures written and the different
// pictures shown. One line per figure.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

#include "bench/bench_support.h"
#include "bench/scene.h"
#include "media_types.h"
#include "recording_types.h"
#include "rewrite_budget.h"
#include "take_metadata.h"
#include "take_recorder.h"

namespace orvane {
namespace {

constexpr int kFps = 60;

int Seconds() {
  const char* seconds = std::getenv("ORVANE_BENCH_SECONDS");
  const int value = seconds != nullptr ? std::atoi(seconds) : 0;
  return value > 0 ? value : 10;
}

// The take child: records the screen for `seconds` from the moment the take has started.
int RecordTake(const std::string& path, int seconds) {
  // As quiet as the ffmpeg side, which runs with -loglevel error.
  av_log_set_level(AV_LOG_ERROR);
  TakeRecorder recorder;
  StartOptions options;
  options.fps = kFps;
  options.excludeSelf = false;
  options.outputPath = path;
  std::string videoPath;
  Interruption error;
  if (!recorder.StartTake(options, videoPath, error)) {
    std::fprintf(stderr, "record_bench: %s\n", error.message.c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const auto take = recorder.StopTake(error);
  if (!take || take->frameCount == 0) {
    std::fprintf(stderr, "record_bench: the take failed: %s\n", error.message.c_str());
    return 1;
  }
  return 0;
}

struct Side {
  ChildRun run;
  bench::FrameTally tally;
  uint64_t painted = 0;  // pictures the scene painted while this side recorded
  uint64_t skipped = 0;
};

std::vector<std::string> FfmpegWords(const std::string& path, int seconds) {
  const char* display = std::getenv("DISPLAY");
  const std::string rate = std::to_string(VideoBitRate(kWidth, kHeight, kFps, 2));
  return {"ffmpeg", "-hide_banner", "-nostdin", "-nostats", "-loglevel", "error", "-y", "-f", "x11grab",
          "-framerate", std::to_string(kFps), "-video_size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
          "-draw_mouse", "1", "-i", std::string(display != nullptr ? display : ":0") + "+0,0", "-t",
          std::to_string(seconds), "-an", "-c:v", "libx264", "-preset", "superfast", "-profile:v", "high", "-b:v", rate,
          "-minrate", rate, "-maxrate", rate, "-bufsize", rate, "-g", std::to_string(2 * kFps), "-pix_fmt", "nv12",
          "-movflags", "+frag_keyframe+empty_moov+default_base_moof", path};
}

Side Record(const bench::ScenePainter& painter, bench::Scene scene, std::vector<std::string> words,
            const std::string& path) {
  Side side;
  const uint64_t painted = painter.painted();
  const uint64_t skipped = painter.skipped();
  side.run = RunChild(OnBenchCores(std::move(words)));
  side.painted = painter.painted() - painted;
  side.skipped = painter.skipped() - skipped;
  if (side.run.ok) side.tally = bench::TallyFrames(path, scene);
  std::filesystem::remove(path);
  std::filesystem::path sidecar(path);
  std::filesystem::remove(sidecar.replace_extension(".orvane.json"));
  return side;
}

void PrintSide(const char* scene, const char* who, const Side& side, int64_t due) {
  const double seconds = static_cast<double>(due) / kFps;
  std::printf("%s: %s: %lld due / %lld written / %lld distinct frames (%lld unreadable), %.1f Mb/s\n", scene, who,
              static_cast<long long>(due), static_cast<long long>(side.tally.written),
              static_cast<long long>(side.tally.distinct), static_cast<long long>(side.tally.unreadable),
              seconds > 0 ? static_cast<double>(side.tally.fileBytes) * 8 / seconds / 1e6 : 0.0);
  std::printf("%s: %s: %.2f ms CPU per frame due, peak RSS %.1f MB, %.2f s wall\n", scene, who,
              side.run.cpuSeconds * 1000 / static_cast<double>(due), static_cast<double>(side.run.peakKilobytes) / 1024,
              side.run.wallSeconds);
  std::printf("%s: %s: the scene painted %llu pictures meanwhile and skipped %llu it was late for\n", scene, who,
              static_cast<unsigned long long>(side.painted), static_cast<unsigned long long>(side.skipped));
}

bool BenchScene(bench::Scene scene, double cpuTarget) {
  const int seconds = Seconds();
  const int64_t due = static_cast<int64_t>(seconds) * kFps;
  const char* name = bench::SceneName(scene);
  // Twice the recording rate: each frame a recorder writes should show a picture of its own.
  const bench::ScenePainter painter(scene, 2 * kFps);
  if (!painter.running()) {
    std::fprintf(stderr, "record_bench: the %s scene could not be painted\n", name);
    return false;
  }
  const std::string ourPath = Scratch() + "/bench-take.mp4";
  const std::string theirPath = Scratch() + "/bench-ffmpeg.mp4";
  const Side ours = Record(painter, scene, {SelfPath(), "--take", ourPath, std::to_string(seconds)}, ourPath);
  const Side theirs = Record(painter, scene, FfmpegWords(theirPath, seconds), theirPath);
  if (!ours.run.ok || !ours.tally.ok || !theirs.run.ok || !theirs.tally.ok) {
    std::fprintf(stderr, "record_bench: a %s recording failed (project %d/%d, ffmpeg %d/%d)\n", name, ours.run.ok,
                 ours.tally.ok, theirs.run.ok, theirs.tally.ok);
    return false;
  }
  std::printf("%s, %dx%d at %d fps for %d s, on cores %s:\n", name, kWidth, kHeight, kFps, seconds,
              std::getenv("ORVANE_BENCH_CORES") != nullptr ? std::getenv("ORVANE_BENCH_CORES") : "any");
  PrintSide(name, "project take", ours, due);
  PrintSide(name, "ffmpeg x11grab libx264 superfast", theirs, due);
  std::printf("%s: CPU per frame due, project / ffmpeg: %.2f (target: at most %.2f)\n", name,
              Ratio(ours.run.cpuSeconds, theirs.run.cpuSeconds), cpuTarget);
  std::printf("%s: peak RSS, project / ffmpeg: %.2f (target: at most 0.80)\n", name,
              Ratio(static_cast<double>(ours.run.peakKilobytes), static_cast<double>(theirs.run.peakKilobytes)));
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
    double next = 1;  // fragments come every second
    while (!budget.Due(next)) next += 1;
    std::printf("sidecar after %d s of take: one rewrite %.1f ms CPU, rewritten every %.0f s (a fragment a second)\n",
                seconds, cost * 1000, next);
  }
  std::filesystem::remove(path);
  std::fflush(stdout);
}

int Run() {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "record_bench: DISPLAY is not set\n");
    return 1;
  }
  // ORVANE_BENCH_SCENE="typical desktop" or "full motion" runs that scene alone, to repeat one.
  const char* only = std::getenv("ORVANE_BENCH_SCENE");
  auto wanted = [only](bench::Scene scene) { return only == nullptr || std::string(only) == bench::SceneName(scene); };
  const bool fullMotion = !wanted(bench::Scene::fullMotion) || BenchScene(bench::Scene::fullMotion, 1.0);
  const bool desktop = !wanted(bench::Scene::desktop) || BenchScene(bench::Scene::desktop, 0.6);
  if (only == nullptr) BenchSidecar();
  return fullMotion && desktop ? 0 : 1;
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--take") return orvane::RecordTake(argv[2], std::atoi(argv[3]));
  return orvane::Run();
}
