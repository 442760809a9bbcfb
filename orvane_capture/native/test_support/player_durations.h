#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace orvane::media_test {

// What a program writes on its standard output; none when it cannot run or fails.
inline std::optional<std::string> ProgramOutput(std::vector<std::string> words) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; spawned == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int status = 0;
  if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return text;
}

// The file's length as FFmpeg's reader gives it ("format" duration); -1 when it says none.
inline double FfprobeSeconds(const std::string& path) {
  const auto text =
      ProgramOutput({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
  double seconds = -1;
  if (!text || std::sscanf(text->c_str(), "%lf", &seconds) != 1) return -1;
  return seconds;
}

// Where one of the file's streams ("v:0", "a:0") starts and ends on the file's time line, as
// FFmpeg's reader gives them from the stream's own samples rather than the container's; none
// when it says nothing.
struct StreamSpan {
  double start = 0;
  double end = 0;
  double length() const { return end - start; }
};
inline std::optional<StreamSpan> FfprobeStreamSpan(const std::string& path, const char* stream) {
  const auto text = ProgramOutput({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                   "stream=start_time,duration", "-of", "csv=p=0", path});
  StreamSpan span;
  double duration = 0;
  if (!text || std::sscanf(text->c_str(), "%lf,%lf", &span.start, &duration) != 2) return std::nullopt;
  span.end = span.start + duration;
  return span;
}

// The file's length as GStreamer's discoverer gives it; -1 when it says none.
inline double DiscovererSeconds(const std::string& path) {
  const auto text = ProgramOutput({"gst-discoverer-1.0", path});
  if (!text) return -1;
  const size_t at = text->find("Duration: ");
  int hours = 0;
  int minutes = 0;
  double seconds = 0;
  if (at == std::string::npos ||
      std::sscanf(text->c_str() + at, "Duration: %d:%d:%lf", &hours, &minutes, &seconds) != 3) {
    return -1;
  }
  return hours * 3600.0 + minutes * 60.0 + seconds;
}

// The frames a decoder gets out of the file's video, as ffprobe counts them; -1 when it cannot.
inline long long DecodedVideoFrames(const std::string& path) {
  const auto text = ProgramOutput({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                                   "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
  long long frames = -1;
  if (!text || std::sscanf(text->c_str(), "%lld", &frames) != 1) return -1;
  return frames;
}

}  // namespace orvane::media_test
