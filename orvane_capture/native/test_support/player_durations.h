#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// Where GStreamer's demuxer ends each stream ("video", "audio") on the file's time line: the end of
// its last sample, clipped by the segment the demuxer plays it in. Read from the scheduler's log of
// every buffer the sinks get, which misses none; none when it cannot read the file.
struct GstStreamEnds {
  double video = -1;
  double audio = -1;
};
inline std::optional<GstStreamEnds> GstreamerStreamEnds(const std::string& path) {
  const auto text = ProgramOutput({"env", "GST_DEBUG=GST_SCHEDULING:6,GST_EVENT:6", "GST_DEBUG_NO_COLOR=1",
                                   "GST_DEBUG_FILE=/dev/stdout", "gst-launch-1.0", "-q", "filesrc",
                                   "location=" + path, "!", "qtdemux", "name=d", "d.video_0", "!", "queue", "!",
                                   "fakesink", "name=v", "sync=false", "d.audio_0", "!", "queue", "!", "fakesink",
                                   "name=a", "sync=false"});
  if (!text) return std::nullopt;
  struct Reading {
    double start = 0, stop = -1, time = 0, end = -1;
  } readings[2];
  const auto number = [](const std::string& line, const char* key) -> std::optional<double> {
    const size_t at = line.find(key);
    unsigned long long value = 0;
    if (at == std::string::npos || std::sscanf(line.c_str() + at + std::strlen(key), "%llu", &value) != 1) {
      return std::nullopt;
    }
    return value == ~0ull ? -1 : static_cast<double>(value) / 1e9;
  };
  const auto clock = [](const std::string& line, const char* key) -> std::optional<double> {
    const size_t at = line.find(key);
    int hours = 0, minutes = 0;
    double seconds = 0;
    if (at == std::string::npos ||
        std::sscanf(line.c_str() + at + std::strlen(key), "%d:%d:%lf", &hours, &minutes, &seconds) != 3) {
      return std::nullopt;
    }
    return hours * 3600.0 + minutes * 60.0 + seconds;
  };
  size_t from = 0;
  while (from < text->size()) {
    size_t to = text->find('\n', from);
    if (to == std::string::npos) to = text->size();
    const std::string line = text->substr(from, to - from);
    from = to + 1;
    const bool video = line.find("<v:sink>") != std::string::npos;
    if (!video && line.find("<a:sink>") == std::string::npos) continue;
    Reading& r = readings[video ? 0 : 1];
    if (line.find("have event type segment") != std::string::npos) {
      r.start = number(line, " start=(guint64)").value_or(0);
      r.stop = number(line, " stop=(guint64)").value_or(-1);
      r.time = number(line, " time=(guint64)").value_or(0);
    } else if (line.find("calling chainfunction") != std::string::npos) {
      const auto pts = clock(line, " pts ");
      if (!pts) continue;
      double end = *pts + clock(line, " dur ").value_or(0);
      if (r.stop >= 0) end = std::min(end, r.stop);
      r.end = std::max(r.end, end - r.start + r.time);
    }
  }
  return GstStreamEnds{readings[0].end, readings[1].end};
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
