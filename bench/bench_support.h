#pragma once

// Pieces every benchmark shares: CPU time of this process, whole child processes run to their end
// with their wall time, CPU time and peak resident memory, the cores they run on, the rounds of a
// comparison and their spread, and the verdict written beside a target.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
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

// PinToBenchCores for the whole of a benchmark's process, called first in its main so that every
// thread it starts runs on those cores; false, said on the error stream, when it cannot.
inline bool PinBenchmark(const char* benchmark) {
  if (PinToBenchCores()) return true;
  std::fprintf(stderr, "%s: ORVANE_BENCH_CORES cannot be used: %s\n", benchmark, std::getenv("ORVANE_BENCH_CORES"));
  return false;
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

// Runs the command to its end, its output thrown away (its errors kept when `keepErrors`). Its peak
// memory is its own, told by the spawner beside this program: the figure of a process started
// from here would be this process's when that is larger.
inline ChildRun RunChild(std::vector<std::string> words, bool keepErrors = true) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return {};
  SpawnActions actions;
  posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!keepErrors) posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), report[1], 3);
  words.insert(words.begin(), (std::filesystem::path(SelfPath()).parent_path() / "peak_spawner").string());
  const double started = MonotonicSeconds();
  ChildRun run = WaitChild(Spawn(std::move(words), actions), started);
  close(report[1]);
  char text[32] = {};
  const ssize_t got = read(report[0], text, sizeof text - 1);
  close(report[0]);
  run.peakKilobytes = 0;
  if (got <= 0 || std::sscanf(text, "%ld", &run.peakKilobytes) != 1) run.ok = false;
  return run;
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

// Written beside a figure and its target.
inline const char* Verdict(bool met) { return met ? "atteint" : "manqué"; }

// The rounds a comparison runs, the project's side first in the odd ones, so that what changes on
// the machine during a run weighs on both sides alike.
inline constexpr int kRounds = 3;
inline constexpr const char* kRoundOrder = "3 rounds, project first, then ffmpeg first, then project first";

inline void RunInRoundOrder(int round, const std::function<void()>& project, const std::function<void()>& ffmpeg) {
  if (round % 2 == 0) {
    project();
    ffmpeg();
  } else {
    ffmpeg();
    project();
  }
}

// The median of a few figures, and how far they spread.
struct Spread {
  double median = 0;
  double least = 0;
  double most = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
  if (values.empty()) return {};
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  const double median = values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  return {median, values.front(), values.back()};
}

// "12.34 (12.00-12.90)" with the precision `format` gives one figure ("%.2f").
inline std::string Shown(const Spread& spread, const char* format = "%.2f") {
  char median[32];
  char least[32];
  char most[32];
  std::snprintf(median, sizeof median, format, spread.median);
  std::snprintf(least, sizeof least, format, spread.least);
  std::snprintf(most, sizeof most, format, spread.most);
  return std::string(median) + " (" + least + "-" + most + ")";
}

// The settings libx264 writes into the first pictures of each stream it makes ("cabac=1 ref=1 ..."),
// read from the first megabytes of the file (a stream, or the line libx264 logs); empty when none.
inline std::string X264Settings(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string head(8 << 20, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(file.gcount()));
  const size_t banner = head.find("264 - core");
  const size_t options = banner == std::string::npos ? banner : head.find("options: ", banner);
  if (options == std::string::npos) return {};
  const size_t start = options + 9;
  size_t end = start;
  while (end < head.size() && head[end] >= ' ' && head[end] <= '~') ++end;
  return head.substr(start, end - start);
}

// "the same" when both files were encoded with the same libx264 settings, else the settings that
// differ, the project's first.
inline std::string CompareX264Settings(const std::string& ourPath, const std::string& theirPath) {
  const auto words = [](const std::string& text) {
    std::set<std::string> set;
    std::istringstream stream(text);
    for (std::string word; stream >> word;) set.insert(word);
    return set;
  };
  const std::set<std::string> ours = words(X264Settings(ourPath));
  const std::set<std::string> theirs = words(X264Settings(theirPath));
  if (ours.empty() || theirs.empty()) return "not found in both files";
  std::string project;
  std::string ffmpeg;
  for (const std::string& word : ours) {
    if (theirs.count(word) == 0) project += " " + word;
  }
  for (const std::string& word : theirs) {
    if (ours.count(word) == 0) ffmpeg += " " + word;
  }
  if (project.empty() && ffmpeg.empty()) return "the same";
  return "differ: project" + project + ", ffmpeg" + ffmpeg;
}

}  // namespace orvane
