#pragma once

// Pieces every benchmark shares: CPU time of this process, and whole child processes run to their
// end with their wall time, CPU time and peak resident memory.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace orvane {

inline constexpr int kWidth = 1920;
inline constexpr int kHeight = 1080;

inline double CpuSeconds(const rusage& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return CpuSeconds(usage);
}

inline double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The folder the benchmarks write their files in.
inline std::string Scratch() {
  const char* folder = std::getenv("XDG_DATA_HOME");
  const std::string scratch = folder != nullptr ? folder : "/tmp";
  std::filesystem::create_directories(scratch);
  return scratch;
}

// This program, to run one of its parts as a process of its own.
inline std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// The command run on the cores that are measured ($ORVANE_BENCH_CORES, as taskset reads them), so
// that the scene painted on the screen does not take their time; as it is when the variable is unset.
inline std::vector<std::string> OnBenchCores(std::vector<std::string> words) {
  const char* cores = std::getenv("ORVANE_BENCH_CORES");
  if (cores == nullptr || *cores == '\0') return words;
  words.insert(words.begin(), {"taskset", "-c", cores});
  return words;
}

// Moves this process onto $ORVANE_BENCH_CORES ("0,1" or "2-3"), for what is measured in the process
// itself; false when the list cannot be read or applied.
inline bool PinToBenchCores() {
  const char* cores = std::getenv("ORVANE_BENCH_CORES");
  if (cores == nullptr || *cores == '\0') return true;
  cpu_set_t set;
  CPU_ZERO(&set);
  const char* cursor = cores;
  while (*cursor != '\0') {
    char* end = nullptr;
    const long first = std::strtol(cursor, &end, 10);
    long last = first;
    if (end == cursor) return false;
    if (*end == '-') {
      cursor = end + 1;
      last = std::strtol(cursor, &end, 10);
      if (end == cursor) return false;
    }
    for (long core = first; core <= last && core < CPU_SETSIZE; ++core) CPU_SET(static_cast<int>(core), &set);
    cursor = *end == ',' ? end + 1 : end;
    if (*end != ',' && *end != '\0') return false;
  }
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

// One child process, from its start to its end.
struct ChildRun {
  bool ok = false;  // started, and exited with 0
  double wallSeconds = 0;
  double cpuSeconds = 0;
  long peakKilobytes = 0;
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

inline pid_t Spawn(std::vector<std::string> words, SpawnActions& actions) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], actions.get(), nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

inline ChildRun WaitChild(pid_t pid, double started) {
  ChildRun run;
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  pid_t waited;
  do {
    waited = wait4(pid, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  run.wallSeconds = MonotonicSeconds() - started;
  run.cpuSeconds = CpuSeconds(usage);
  run.peakKilobytes = usage.ru_maxrss;
  run.ok = waited == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Runs the command to its end, its output thrown away (its errors kept when `keepErrors`).
inline ChildRun RunChild(std::vector<std::string> words, bool keepErrors = true) {
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!keepErrors) posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const double started = MonotonicSeconds();
  return WaitChild(Spawn(std::move(words), actions), started);
}

// Runs the command to its end, handing its standard output to `consume` as it comes; false when it
// fails.
inline bool ReadChildOutput(std::vector<std::string> words, const std::function<void(const uint8_t*, size_t)>& consume) {
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), pipeEnds[1], STDOUT_FILENO);
  const double started = MonotonicSeconds();
  const pid_t pid = Spawn(std::move(words), actions);
  close(pipeEnds[1]);
  std::vector<uint8_t> chunk(1 << 16);
  for (;;) {
    const ssize_t got = read(pipeEnds[0], chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    consume(chunk.data(), static_cast<size_t>(got));
  }
  close(pipeEnds[0]);
  return WaitChild(pid, started).ok;
}

inline double Ratio(double ours, double theirs) { return theirs > 0 ? ours / theirs : 0; }

}  // namespace orvane
