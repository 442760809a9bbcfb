#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <orvane_capture/native/audio/audio_capture.h>

namespace orvane::testing {

namespace fs = std::filesystem;

// Clips made with the ffmpeg command line in a folder of this process, where the diagnostics log
// is written too.
class PreviewClips {
 public:
  explicit PreviewClips(const std::string& tag) {
    folder_ = fs::temp_directory_path() / ("orvane-" + tag + "-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
  }
  ~PreviewClips() { fs::remove_all(folder_); }

  // `arguments` are the inputs and their options; the output is H.264 and AAC.
  std::string Make(const std::string& name, const std::string& arguments) const {
    const std::string path = Path(name);
    const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " -c:v libx264 -pix_fmt yuv420p -c:a aac '" +
                                path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return path;
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  std::string Log() const {
    std::ifstream in(folder_ / "Orvane" / "diagnostics.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  fs::path folder_;
};

// Polls `done` until it holds, running `pump` in between; false after a generous time.
inline bool WaitFor(const std::function<bool()>& done, const std::function<void()>& pump = [] {},
                    std::chrono::seconds limit = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// What the default sink plays, heard on its monitor: the loudest sample over about 100 ms.
class SinkPeak {
 public:
  SinkPeak() {
    started_ = capture_.Start("system-audio", [this](const float* samples, uint32_t frames, double) {
      std::lock_guard lock(mutex_);
      for (size_t i = 0; i < size_t{frames} * capture_.channels(); ++i) peak_ = std::max(peak_, std::abs(samples[i]));
    });
  }
  bool started() const { return started_; }
  float Measure() {
    {
      std::lock_guard lock(mutex_);
      peak_ = 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard lock(mutex_);
    return peak_;
  }

 private:
  AudioCapture capture_;
  std::mutex mutex_;
  float peak_ = 0;
  bool started_ = false;
};

}  // namespace orvane::testing
