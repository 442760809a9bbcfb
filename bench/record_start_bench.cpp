// How long a take takes to start: from the press (the start call) to the moment the take's first
// picture shows, read from a clock painted on the screen, without sound and with the speakers'
// sound, the encoder and the sound made ready beforehand as the recorder does while its screen is
// open (and, for comparison, opened only at the press); on a quiet machine and beside a busy loop
// on each core the recorder runs on. Several presses each; the median and the slowest, and the
// machine's load meanwhile. Without a sound server to talk to, a private one with a silent sink is
// started for the run.
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "bench_support.h"
#include <orvane_capture/native/test_support/cpu_hogs.h>
#include <media/pulse_connection.h>
#include <orvane_capture/native/test_support/painted_clock.h>
#include <orvane_capture/native/recording/recording_types.h>
#include <orvane_capture/native/recording/take_recorder.h>

namespace orvane {
namespace {

constexpr int kPresses = 7;
// The slowest press's goal, quiet and beside busy loops.
constexpr double kQuietTargetSeconds = 0.2;
constexpr double kBusyTargetSeconds = 0.4;
// The clock's numbers a second: a reading to 4 ms.
constexpr int kClockRate = 240;
// How long each take lasts.
constexpr double kTakeSeconds = 0.3;
// From the choice of the source (or the end of the last take) to the press: a new recording of a
// sink's monitor gets its first sound up to two seconds after it is opened.
constexpr double kReadySeconds = 3;
// A press soon after: the next take right after a stop, whose sound is asked for again meanwhile.
constexpr double kSoonSeconds = 0.5;

bool SoundServerAnswers() {
  pulse::PulseConnection connection;
  int error = 0;
  return connection.Connect("Orvane bench", &error);
}

// A sound server of the run's own, stopped by its process id when the run ends.
class PrivateSoundServer {
 public:
  bool Start() {
    folder_ = Scratch() + "/record-start-sound";
    std::filesystem::create_directories(folder_ + "/pulse");
    ::chmod(folder_.c_str(), 0700);
    const std::string socket = folder_ + "/pulse/native";
    const std::string script = folder_ + "/server.pa";
    std::ofstream(script) << ".fail\n"
                          << "load-module module-native-protocol-unix socket=" << socket << " auth-anonymous=1\n"
                          << "load-module module-null-sink sink_name=bench_null\n"
                          << "set-default-sink bench_null\n";
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_ = Spawn({"pulseaudio", "-n", "-F", script, "--system=false", "--daemonize=no", "--use-pid-file=no",
                  "--exit-idle-time=-1", "--disallow-exit", "--realtime=no", "--high-priority=no"},
                 actions);
    if (pid_ < 0) return false;
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (SoundServerAnswers()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  ~PrivateSoundServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      WaitChild(pid_, MonotonicSeconds());
    }
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

 private:
  pid_t pid_ = -1;
  std::string folder_;
};

// Seconds from each press to the time the clock on the screen shows in the take's first picture,
// and the presses whose first picture caught the clock half painted (a busy machine may leave it so);
// no seconds when a take failed. `ahead`: the encoder and the sound are opened before the press, as
// the recorder does, rather than by the take.
struct Presses {
  std::vector<double> delays;
  int unread = 0;
};
// The clock is painted from a thread free to run on every core: beside the busy loops on the
// measured ones it fell behind, and whole rounds of first pictures caught it half painted.
std::unique_ptr<video_test::PaintedClock> ClockOnEveryCore() {
  const char* display = std::getenv("DISPLAY");
  std::unique_ptr<video_test::PaintedClock> clock;
  std::thread([&] {
    cpu_set_t every;
    CPU_ZERO(&every);
    for (unsigned core = 0; core < std::thread::hardware_concurrency() && core < CPU_SETSIZE; ++core) {
      CPU_SET(core, &every);
    }
    sched_setaffinity(0, sizeof every, &every);
    clock = std::make_unique<video_test::PaintedClock>(display != nullptr ? display : ":0", kClockRate);
  }).join();
  return clock;
}

Presses PressToFirstPicture(const std::string& sound, bool ahead, double ready_seconds = kReadySeconds) {
  const std::unique_ptr<video_test::PaintedClock> painted = ClockOnEveryCore();
  video_test::PaintedClock& clock = *painted;
  if (!clock.running()) {
    std::fprintf(stderr, "record_start_bench: the clock cannot be painted on the screen\n");
    return {};
  }
  TakeRecorder recorder;
  Presses presses;
  // Presses soon after a stop follow a take of their own, made after the usual wait and not counted.
  const bool soon = ready_seconds < kReadySeconds;
  for (int press = soon ? -1 : 0; press < kPresses; ++press) {
    // The recorder makes the encoder and the sound ready while its settings show, long before the press.
    if (ahead) {
      recorder.PrepareVideo(std::nullopt, 60);
      recorder.PrepareSound(sound);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(press < 0 ? kReadySeconds : ready_seconds));
    StartOptions options;
    options.fps = 60;
    options.excludeSelf = false;
    options.captureCursor = false;
    options.audioSourceId = sound;
    options.outputPath = Scratch() + "/record-start-" + std::to_string(press) + ".mp4";
    std::string videoPath;
    Interruption error;
    const double pressed = MonotonicSeconds();
    if (!recorder.StartTake(options, videoPath, error)) {
      std::fprintf(stderr, "record_start_bench: %s\n", error.message.c_str());
      return {};
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(kTakeSeconds));
    const auto take = recorder.StopTake(error);
    // The stop hands the take's sound on to the next take; opened at the press, each take opens its own.
    if (!ahead) recorder.PrepareSound("");
    const video_test::ClockInPictures pictures = video_test::ReadClockInPictures(videoPath);
    std::filesystem::remove(videoPath);
    std::filesystem::remove(std::filesystem::path(videoPath).replace_extension(".orvane.json"));
    const auto shown = pictures.ok && pictures.numbers.front() ? clock.Showing(*pictures.numbers.front())
                                                               : std::nullopt;
    if (!take) {
      std::fprintf(stderr, "record_start_bench: the take failed: %s\n", error.message.c_str());
      return {};
    }
    if (!shown) {
      if (press < 0) continue;
      std::fprintf(stderr, "record_start_bench: the clock cannot be read in the take's first picture\n");
      ++presses.unread;
      continue;
    }
    if (press >= 0) presses.delays.push_back(shown->first - pressed);
  }
  recorder.PrepareSound("");
  recorder.PrepareVideo(std::nullopt, 0);
  return presses;
}

// The load average over the last minute, as the system counts it.
double LoadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

void Report(const char* what, bool busy, Presses presses) {
  const char* how = busy ? "à côté des boucles" : "machine calme";
  std::vector<double>& delays = presses.delays;
  if (delays.empty()) {
    std::printf("record_start: délai appui → horloge de la première image, %s, %s : échec\n", what, how);
    return;
  }
  std::sort(delays.begin(), delays.end());
  const double median = delays[delays.size() / 2];
  const double slowest = delays.back();
  const double target = busy ? kBusyTargetSeconds : kQuietTargetSeconds;
  const std::string unread = presses.unread > 0 ? ", " + std::to_string(presses.unread) + " illisibles" : "";
  std::printf("record_start: délai appui → horloge de la première image, %s, %s : médiane %.2f s, au pire %.2f s "
              "(%zu appuis%s) ; cible ≤ %.1f s : %s\n",
              what, how, median, slowest, delays.size(), unread.c_str(), target, slowest <= target ? "atteint" : "manqué");
}

// The cores this process may run on: the recorder's, where the busy loops go.
unsigned OwnCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

}  // namespace
}  // namespace orvane

int main() {
  using namespace orvane;
  av_log_set_level(AV_LOG_ERROR);
  PinToBenchCores();
  PrivateSoundServer server;
  if (!SoundServerAnswers() && !server.Start()) {
    std::fprintf(stderr, "record_start_bench: no sound server, and none could be started\n");
    return 1;
  }
  const double load = LoadAverage();
  const unsigned cores = OwnCores();
  for (const bool busy : {false, true}) {
    std::optional<testing_load::CpuHogs> hogs;
    if (busy) hogs.emplace(cores);
    Report("sans son", busy, PressToFirstPicture("", true));
    Report("avec le son du système", busy, PressToFirstPicture("system-audio", true));
    Report("avec le son du système, appui 0,5 s après l'arrêt de la prise précédente", busy,
           PressToFirstPicture("system-audio", true, kSoonSeconds));
  }
  // For comparison: the encoder and the sound opened only by the take.
  Report("sans son, encodeur ouvert à l'appui", false, PressToFirstPicture("", false));
  Report("avec le son du système ouvert à l'appui", false, PressToFirstPicture("system-audio", false));
  std::printf("record_start: %u boucles sur les %u cœurs de l'enregistreur ; charge de la machine (moyenne sur une "
              "minute) : %.1f au début, %.1f à la fin, %u cœurs\n",
              cores, cores, load, LoadAverage(), std::thread::hardware_concurrency());
  return 0;
}
