// Cost of grabbing and converting 1920x1080 frames of the X display in $DISPLAY, beside the ffmpeg
// command line doing the same work on the same screen in the same run. One line per figure.
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "scene.h"
#include <orvane_capture/native/foundation/clock.h>
#include <orvane_capture/native/capture/gpu_device.h>
#include <orvane_capture/native/platform/x11/cursor_overlay.h>
#include <orvane_capture/native/platform/x11/monitors.h>
#include <orvane_capture/native/platform/x11/shm_grabber.h>
#include <orvane_capture/native/platform/x11/xcb_handles.h>
#include <orvane_capture/native/capture/screen_capture_session.h>
#include <orvane_capture/native/capture/video_converter.h>

extern "C" {
#include <libswscale/swscale.h>
}

namespace orvane {
namespace {

// Each stage prints its own figure: the bare grabber without and then with the cursor, the
// converter against libswscale, the paced capture session with conversion, and ffmpeg doing the
// same job. Run puts a moving scene on the screen, pins the process, then goes through the stages
// in that order and skips what follows a failure. The stages hand results back as a bool or as
// milliseconds per frame, where a negative value means failure. The last two figures form the
// closing ratio, which is printed but does not alter the exit status.
constexpr int kFps = 60;
// At 60 fps these ticks last 10 seconds. BenchFfmpeg measures the same number of frames, so both
// sides are averaged over equal work.
constexpr int kPacedFrames = 600;
constexpr int kFlatOutFrames = 300;

// The argument counts seconds on CLOCK_MONOTONIC: 12.25 becomes 12 s and 250000000 ns. The wait is
// absolute, so a time already past returns at once and a late caller catches up instead of
// drifting.
void SleepUntil(double seconds) {
  timespec due{};
  due.tv_sec = static_cast<time_t>(seconds);
  due.tv_nsec = static_cast<long>((seconds - static_cast<double>(due.tv_sec)) * 1e9);
  clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
}

// The grabber on its own, as fast as the server answers.
bool BenchGrab(bool withCursor) {
  int screenNumber = 0;
  XcbConnectionPtr connection = XcbConnect(nullptr, &screenNumber);
  if (!connection) return false;
  xcb_connection_t* c = connection.get();
  const xcb_screen_t* screen = XcbScreen(c, screenNumber);
  ShmGrabber grabber;
  if (!grabber.Init(c, screen, 3) || (withCursor && !XFixesCursorAvailable(c))) return false;
  const double cpuStart = ProcessCpuSeconds();
  const double start = NowSeconds();
  for (int i = 0; i < kFlatOutFrames; ++i) {
    xcb_xfixes_get_cursor_image_cookie_t cursor{};
    // xcb queues this request and returns a cookie without waiting. Its reply is collected only
    // after the grab, so the cursor does not need a separate round trip to the server before each
    // frame.
    if (withCursor) cursor = xcb_xfixes_get_cursor_image(c);
    int error = 0;
    FramePtr frame = grabber.Grab(0, 0, kWidth, kHeight, &error);
    if (!frame) return false;
    if (withCursor) BlendCursorReply(c, cursor, *frame, 0, 0);
  }
  // Wall time includes waiting for the X server, while the CPU figure leaves out the work the
  // server does in its own process.
  const double wall = (NowSeconds() - start) * 1000 / kFlatOutFrames;
  const double cpu = (ProcessCpuSeconds() - cpuStart) * 1000 / kFlatOutFrames;
  std::printf("grab %dx%d%s, flat out: %.2f ms/frame wall, %.2f ms/frame CPU of this process\n", kWidth, kHeight,
              withCursor ? " with the cursor" : "", wall, cpu);
  return true;
}

// Counts the calling thread alone, unlike ProcessCpuSeconds, so work on other threads does not
// enter the one-core figures.
double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Milliseconds of this thread's CPU per call of `convert` over `frames` calls, each on the next of
// the pictures: more pictures than the cache holds, as fresh captures are.
template <typename Convert>
double CpuMsPerFrame(const std::vector<FramePtr>& pictures, Convert&& convert) {
  const double start = ThreadCpuSeconds();
  for (int i = 0; i < kFlatOutFrames; ++i) {
    // The pictures are reused in a ring: with 6 of them, call 7 takes picture 1. The list must not
    // be empty, as its size is the divisor. The first failed call ends the measurement with -1.
    if (!convert(*pictures[static_cast<size_t>(i) % pictures.size()])) return -1;
  }
  return (ThreadCpuSeconds() - start) * 1000 / kFlatOutFrames;
}

// The unscaled conversion of a whole screen on one core, the converter's own loop beside libswscale
// set up as the converter would be, on the same noise pictures; both must give the same bytes.
bool BenchConvert() {
  // One picture takes 1920 x 1080 x 4 bytes, about 8.3 MB, so the six together span about 50 MB.
  constexpr int kPictures = 6;
  constexpr double kTargetMs = 1.0;
  GpuDevice device;
  VideoConverter converter;
  if (!device.Create() || !converter.Init(device, kWidth, kHeight, kWidth, kHeight)) return false;
  std::vector<FramePtr> pictures;
  // A fixed seed gives the same noise on every run, which keeps runs comparable.
  uint32_t seed = 1;
  for (int n = 0; n < kPictures; ++n) {
    FramePtr picture = CreateBgraFrame(kWidth, kHeight);
    if (!picture) return false;
    // Marks the fourth byte of each pixel as padding, not alpha, so the noise written there
    // carries no meaning.
    picture->format = AV_PIX_FMT_BGR0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth * 4; ++x) {
        // The unsigned arithmetic wraps at 32 bits, and the top byte is used because the low bits
        // of such a generator repeat quickly. From seed 1 the next value is 1103527590, whose top
        // byte is 65.
        seed = seed * 1103515245 + 12345;
        picture->data[0][y * picture->linesize[0] + x] = static_cast<uint8_t>(seed >> 24);
      }
    }
    pictures.push_back(std::move(picture));
  }
  SwsContext* scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR0, kWidth, kHeight, AV_PIX_FMT_NV12, SWS_POINT,
                                      nullptr, nullptr, nullptr);
  const int* table = sws_getCoefficients(SWS_CS_ITU709);
  // Full-range RGB in, limited-range YUV out, with brightness 0 and with contrast and saturation
  // at 1.0 in 16.16 fixed point. Changing either range would make the bytes differ from the
  // converter's.
  if (scaler == nullptr || sws_setColorspaceDetails(scaler, table, 1, table, 0, 0, 1 << 16, 1 << 16) < 0) {
    sws_freeContext(scaler);
    return false;
  }
  FramePtr ours = CreateNv12Frame(kWidth, kHeight);
  FramePtr theirs = CreateNv12Frame(kWidth, kHeight);
  auto convertOurs = [&](const AVFrame& picture) { return converter.Convert(picture, *ours); };
  auto convertTheirs = [&](const AVFrame& picture) {
    return sws_scale(scaler, picture.data, picture.linesize, 0, kHeight, theirs->data, theirs->linesize) == kHeight;
  };
  bool same = convertOurs(*pictures[0]) && convertTheirs(*pictures[0]);
  // NV12 has 1080 rows of luma, then 540 rows of 960 interleaved chroma pairs, so a row is 1920
  // bytes in both planes. Rows are compared one by one because the strides may differ and their
  // padding does not count.
  for (int plane = 0; plane < 2; ++plane) {
    for (int y = 0; same && y < kHeight >> plane; ++y) {
      same = memcmp(ours->data[plane] + y * ours->linesize[plane], theirs->data[plane] + y * theirs->linesize[plane],
                    kWidth) == 0;
    }
  }
  const double oursMs = CpuMsPerFrame(pictures, convertOurs);
  const double theirsMs = CpuMsPerFrame(pictures, convertTheirs);
  sws_freeContext(scaler);
  if (!same || oursMs < 0 || theirsMs < 0) {
    std::fprintf(stderr, "capture_bench: the conversion differs from libswscale's or failed\n");
    return false;
  }
  std::printf("convert %dx%d BGR0 to NV12 (BT.709 limited) on one core: project %.2f ms/frame, libswscale %.2f "
              "ms/frame, same bytes (target: < 1 ms, %s)\n",
              kWidth, kHeight, oursMs, theirsMs, oursMs < kTargetMs ? "atteint" : "manqué");
  return true;
}

// What a take does: the capture session on its thread, and an encoder tick at 60 fps that takes the
// newest frame and converts it. Returns the process's CPU milliseconds per tick, or a negative value.
double BenchSessionAndConvert() {
  int screenNumber = 0;
  XcbConnectionPtr connection = XcbConnect(nullptr, &screenNumber);
  if (!connection) return -1;
  std::optional<std::vector<X11Monitor>> monitors =
      ListX11Monitors(connection.get(), XcbScreen(connection.get(), screenNumber)->root);
  if (!monitors || monitors->empty()) return -1;
  GpuDevice device;
  VideoConverter converter;
  ScreenCaptureSession session;
  // The session starts before the converter is set up, since the converter needs its dimensions.
  // Clearing the low bit makes the output even, as 4:2:0 chroma covers 2x2 pixels: 1367 becomes
  // 1366.
  if (!device.Create() || !session.Start(monitors->front().id, false, {}, kFps) ||
      !converter.Init(device, session.Width(), session.Height(), session.Width() & ~1, session.Height() & ~1)) {
    return -1;
  }
  FramePtr surface = CreateNv12Frame(session.Width(), session.Height());
  FramePtr frame(av_frame_alloc());
  double time = 0;
  const double first = NowSeconds() + 5;
  // Waits up to 5 seconds for the first frame, so that the session's start-up stays out of the
  // measurement.
  while (!session.TakeLatestFrame(frame.get(), &time)) {
    if (NowSeconds() > first) return -1;
    usleep(1000);
  }
  const int64_t capturedBefore = session.Captured();
  const int64_t replacedBefore = session.Replaced();
  const double cpuStart = ProcessCpuSeconds();
  const double start = NowSeconds();
  int converted = 0;
  for (int tick = 1; tick <= kPacedFrames; ++tick) {
    // Each due time is computed from the start, not from the previous wake-up, so delays do not
    // add up: tick 90 is due 1.5 s after the start.
    SleepUntil(start + static_cast<double>(tick) / kFps);
    if (session.TakeLatestFrame(frame.get(), &time) && converter.Convert(*frame, *surface)) ++converted;
  }
  // Divided by ticks, not by converted frames, so a tick that found no new frame still counts in
  // the average.
  const double cpu = (ProcessCpuSeconds() - cpuStart) * 1000 / kPacedFrames;
  const int64_t captured = session.Captured() - capturedBefore;
  const int64_t replaced = session.Replaced() - replacedBefore;
  session.Stop();
  std::printf("capture session + convert at %d fps, %d ticks: %.2f ms/frame CPU (%d converted, %lld grabbed, %lld "
              "replaced)\n",
              kFps, kPacedFrames, cpu, converted, static_cast<long long>(captured), static_cast<long long>(replaced));
  return cpu;
}

// CPU seconds of `ffmpeg -f x11grab ... -pix_fmt nv12 -f null -` for that many frames, or a negative value.
double FfmpegCpuSeconds(int frames) {
  const char* display = std::getenv("DISPLAY");
  std::vector<std::string> words{"ffmpeg",     "-hide_banner", "-nostdin",   "-loglevel",
                                 "fatal",      "-f",           "x11grab",    "-draw_mouse",
                                 "0",          "-framerate",   std::to_string(kFps),
                                 "-video_size", std::to_string(kWidth) + "x" + std::to_string(kHeight),
                                 "-i",         std::string(display != nullptr ? display : ":0") + "+0,0",
                                 "-frames:v",  std::to_string(frames),
                                 "-pix_fmt",   "nv12",         "-f",         "null",
                                 "-"};
  // The child inherits the CPU affinity Run has set, so ffmpeg runs on the same cores without a
  // taskset prefix.
  const ChildRun run = RunChild(std::move(words));
  return run.ok ? run.cpuSeconds : -1;
}

double BenchFfmpeg() {
  // The difference of two runs leaves out ffmpeg's start and end.
  const double shortRun = FfmpegCpuSeconds(kFps);
  // The runs take 60 and 660 frames. If they cost 1.0 s and 4.0 s of CPU, the 600 extra frames
  // cost 3.0 s, or 5 ms each.
  const double longRun = FfmpegCpuSeconds(kFps + kPacedFrames);
  if (shortRun < 0 || longRun < 0) return -1;
  const double cpu = (longRun - shortRun) * 1000 / kPacedFrames;
  std::printf("ffmpeg -f x11grab -pix_fmt nv12 -f null at %d fps, %d frames: %.2f ms/frame CPU\n", kFps, kPacedFrames,
              cpu);
  return cpu;
}

int Run() {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "capture_bench: DISPLAY is not set\n");
    return 1;
  }
  // Started before the pinning, which affects only the calling thread and what it starts later,
  // and kept until Run returns so the scene lasts through every stage.
  const bench::ScenePainter painter(bench::Scene::fullMotion, 2 * kFps);
  if (!painter.running()) return 1;
  if (!PinToBenchCores()) {
    std::fprintf(stderr, "capture_bench: ORVANE_BENCH_CORES cannot be used: %s\n", std::getenv("ORVANE_BENCH_CORES"));
    return 1;
  }
  bool ok = BenchGrab(false) && BenchGrab(true) && BenchConvert();
  const double ours = ok ? BenchSessionAndConvert() : -1;
  const double theirs = ours > 0 ? BenchFfmpeg() : -1;
  // A zero figure is refused as well, which also keeps the division below valid.
  if (ours <= 0 || theirs <= 0) {
    std::fprintf(stderr, "capture_bench: a measurement failed\n");
    return 1;
  }
  std::printf("grab + convert, project / ffmpeg: %.2f (target: at most 1.00)\n", ours / theirs);
  return 0;
}

}  // namespace
}  // namespace orvane

int main() { return orvane::Run(); }
