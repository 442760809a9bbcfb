// The whole recording path of a take (grab, convert, encode, write) at 1920x1080 and 60 fps on a
// busy screen, beside `ffmpeg -f x11grab ... -c:v libx264` recording the same screen in the same
// run. One line per figure.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/bench_support.h"
#include "orvane_capture/native/recording_types.h"
#include "orvane_capture/native/take_recorder.h"

namespace orvane {
namespace {

constexpr int kFps = 60;
constexpr int kSeconds = 10;

std::string Scratch() {
  const char* folder = std::getenv("XDG_DATA_HOME");
  const std::string scratch = folder != nullptr ? folder : "/tmp";
  std::filesystem::create_directories(scratch);
  return scratch;
}

// CPU milliseconds per written frame of our take, or a negative value.
double BenchTake() {
  TakeRecorder recorder;
  StartOptions options;
  options.fps = kFps;
  options.excludeSelf = false;
  options.outputPath = Scratch() + "/bench-take.mp4";
  std::string path;
  Interruption error;
  const double cpu_start = ProcessCpuSeconds();
  if (!recorder.StartTake(options, path, error)) {
    std::fprintf(stderr, "record_bench: %s\n", error.message.c_str());
    return -1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
  const auto take = recorder.StopTake(error);
  const double cpu = ProcessCpuSeconds() - cpu_start;
  std::filesystem::remove(options.outputPath);
  std::filesystem::remove(Scratch() + "/bench-take.orvane.json");
  if (!take || take->frameCount == 0) return -1;
  const int64_t expected = static_cast<int64_t>(take->durationSeconds * kFps + 0.5);
  std::printf("take %dx%d at %d fps for %.2f s: %lld frames written of %lld due, %lld dropped, %s\n", take->width,
              take->height, kFps, take->durationSeconds, static_cast<long long>(take->frameCount),
              static_cast<long long>(expected), static_cast<long long>(take->droppedCount),
              take->droppedCount == 0 && take->frameCount >= expected - 1 ? "held 60 fps" : "did NOT hold 60 fps");
  const double per_frame = cpu * 1000 / static_cast<double>(take->frameCount);
  std::printf("take: %.2f ms/frame CPU (grab, convert, H.264 superfast, AAC-less MP4)\n", per_frame);
  return per_frame;
}

double FfmpegRecordCpuSeconds(int frames) {
  const char* display = std::getenv("DISPLAY");
  const std::string out = Scratch() + "/bench-ffmpeg.mp4";
  const double cpu = ChildCpuSeconds({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "fatal", "-y", "-f", "x11grab",
                                      "-framerate", std::to_string(kFps), "-video_size",
                                      std::to_string(kWidth) + "x" + std::to_string(kHeight), "-i",
                                      std::string(display != nullptr ? display : ":0") + "+0,0", "-frames:v",
                                      std::to_string(frames), "-c:v", "libx264", "-preset", "superfast", "-b:v",
                                      "7917785", "-maxrate", "7917785", "-bufsize", "7917785", "-pix_fmt", "yuv420p",
                                      out});
  std::filesystem::remove(out);
  return cpu;
}

double BenchFfmpeg() {
  // The difference of two runs leaves out ffmpeg's start and end.
  const double short_run = FfmpegRecordCpuSeconds(kFps);
  const double long_run = FfmpegRecordCpuSeconds(kFps * (kSeconds + 1));
  if (short_run < 0 || long_run < 0) return -1;
  const double per_frame = (long_run - short_run) * 1000 / (kFps * kSeconds);
  std::printf("ffmpeg -f x11grab -c:v libx264 -preset superfast at %d fps: %.2f ms/frame CPU\n", kFps, per_frame);
  return per_frame;
}

int Run() {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "record_bench: DISPLAY is not set\n");
    return 1;
  }
  const pid_t painter = StartRedrawing();
  if (painter < 0) return 1;
  usleep(300'000);
  const double ours = BenchTake();
  const double theirs = ours > 0 ? BenchFfmpeg() : -1;
  kill(painter, SIGTERM);
  waitpid(painter, nullptr, 0);
  if (ours <= 0 || theirs <= 0) {
    std::fprintf(stderr, "record_bench: a measurement failed\n");
    return 1;
  }
  std::printf("recording path, project / ffmpeg: %.2f (target: at most 1.00)\n", ours / theirs);
  return 0;
}

}  // namespace
}  // namespace orvane

int main() { return orvane::Run(); }
