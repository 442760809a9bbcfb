#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

#include <orvane_capture/native/input/displays.h>
#include <orvane_capture/native/foundation/json_value.h>
#include <orvane_capture/native/input/media_probes.h>
#include <orvane_capture/native/recording/take_journal.h>
#include "capture_fixture.h"
#include <orvane_capture/native/test_support/video_x_server.h>

namespace orvane {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using video_test::RunProgram;
using video_test::XServerProcess;

// A take of a second screen that goes away: Xorg with the dummy driver honours monitors set by hand.
class LostScreen : public testing::CapturePluginTest {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("orvane-lost-screen-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    setenv("XDG_VIDEOS_DIR", folder_.c_str(), 1);
    std::ofstream(folder_ / "xorg.conf") << video_test::DummyXorgConfig();
    if (!server_.Start("Xorg",
                       {"-config", (folder_ / "xorg.conf").string(), "-noreset", "-nolisten", "tcp", "-logfile",
                        (folder_ / "xorg.log").string(), "-novtswitch", "-sharevts"},
                       (folder_ / "xorg.out").string())) {
      GTEST_SKIP() << "Xorg with the dummy driver could not start";
    }
    saved_display_ = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", server_.Display().c_str(), 1);
    ASSERT_EQ(RunProgram({"xrandr", "--fb", "3840x1080"}), 0);
    ASSERT_EQ(RunProgram({"xrandr", "--setmonitor", "ORVANE-SECOND", "1920/508x1080/286+1920+0", "none"}), 0);
  }
  void TearDown() override {
    server_.Stop();
    if (saved_display_.empty()) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", saved_display_.c_str(), 1);
    }
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
  XServerProcess server_;
  std::string saved_display_;
};

TEST_F(LostScreen, TheTakeIsKeptAndReportedOnceByInterrupted) {
  std::optional<int32_t> second;
  for (const DisplayInfo& display : ListDisplays()) {
    if (display.name.find("ORVANE-SECOND") != std::string::npos) second = display.id;
  }
  ASSERT_TRUE(second) << "the second screen is not listed";
  Listen();
  const std::string output = (folder_ / "take.mp4").string();
  const MethodResponse started = Call("startRecording", EncodableMap{{"displayId", *second}, {"fps", 30},
                                                                     {"outputPath", output}});
  ASSERT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.RunUntilIdle();
  }
  events.clear();
  ASSERT_EQ(RunProgram({"xrandr", "--delmonitor", "ORVANE-SECOND"}), 0);

  std::vector<EncodableMap> interruptions;
  for (int i = 0; i < 500 && interruptions.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.RunUntilIdle();
    for (const auto& event : events) {
      if (*event.Find("event")->GetIf<std::string>() == "interrupted") interruptions.push_back(event);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  host.RunUntilIdle();
  ASSERT_EQ(interruptions.size(), 1u);
  const EncodableMap& interrupted = interruptions[0];
  EXPECT_EQ(*interrupted.Find("code")->GetIf<std::string>(), "stream_stopped");
  EXPECT_EQ(*interrupted.Find("message")->GetIf<std::string>(),
            "L'écran enregistré n'est plus disponible. La prise a été conservée.");
  ASSERT_NE(interrupted.Find("result"), nullptr);
  const auto& take = *interrupted.Find("result")->GetIf<EncodableMap>();
  EXPECT_GT(*take.Find("frameCount")->GetIf<int64_t>(), 0);
  EXPECT_EQ(*take.Find("interruptionCode")->GetIf<std::string>(), "stream_stopped");
  EXPECT_TRUE(ProbeVideoFile(output).ok);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "take.orvane.json"));
  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");

  // The interruption ended the take and its ticker: a stop finds nothing, and no state follows.
  const size_t after = events.size();
  EXPECT_EQ(Call("stopRecording").error().code, "not_recording");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  host.RunUntilIdle();
  EXPECT_EQ(events.size(), after);
}

// Stands between the diagnostics log and its file, which it makes a named pipe. The log echoes each
// line on standard output before it opens the file, so the gate reads that output and opens the
// pipe once for each line, except for a line that holds `held`: until Release, its writer waits
// there, in the middle of whatever it was doing.
class LogGate {
 public:
  LogGate(const std::filesystem::path& data_home, std::string held)
      : path_(data_home / "Orvane" / "diagnostics.log"), held_(std::move(held)) {
    std::filesystem::create_directories(path_.parent_path());
    int echo[2];
    if (::pipe2(echo, O_CLOEXEC) != 0) return;
    std::fflush(stdout);
    saved_stdout_ = ::dup(STDOUT_FILENO);
    ::dup2(echo[1], STDOUT_FILENO);
    ::close(echo[1]);
    echo_ = echo[0];
    // Made aside and moved in, so that a line logged meanwhile cannot stand in the way.
    const std::string fifo = path_.string() + ".fifo";
    ready_ = ::mkfifo(fifo.c_str(), 0600) == 0 && std::rename(fifo.c_str(), path_.c_str()) == 0;
    reader_ = std::thread([this] { Forward(); });
  }
  // Nothing may write to the log any more.
  ~LogGate() {
    Release();
    std::fflush(stdout);
    // The echo's only writer goes, so the reader ends once it has passed on what is left.
    ::dup2(saved_stdout_, STDOUT_FILENO);
    ::close(saved_stdout_);
    if (reader_.joinable()) reader_.join();
    ::close(echo_);
  }

  bool ready() const { return ready_; }

  bool WaitForHeldLine(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return holding_; });
  }
  void Release() {
    {
      std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  void Forward() {
    std::string pending;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(echo_, buffer, sizeof buffer);
      if (n <= 0) return;
      [[maybe_unused]] const ssize_t shown = ::write(saved_stdout_, buffer, static_cast<size_t>(n));
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
        const std::string_view line(pending.data(), end);
        if (!line.starts_with("[orvane] ")) continue;
        // Its writer came while the pipe was still open for an earlier line, and was read then.
        if (read_ahead_ > 0) {
          --read_ahead_;
          continue;
        }
        if (line.find(held_) != std::string_view::npos) {
          std::unique_lock lock(mutex_);
          holding_ = true;
          changed_.notify_all();
          changed_.wait(lock, [this] { return released_; });
        }
        const int lines = PassLine();
        if (lines > 1) read_ahead_ += lines - 1;
      }
    }
  }

  // Lets the writer of the line just echoed open the file, and takes what it writes; gives the number
  // of lines taken. On a busy machine the next line's writer may open the file before this open has
  // seen the first one's end: its line comes through here too, and its own pass must not wait.
  int PassLine() {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buffer[4096];
    int lines = 0;
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) lines += static_cast<int>(std::count(buffer, buffer + n, '\n'));
    ::close(fd);
    return lines;
  }

  std::filesystem::path path_;
  std::string held_;
  int saved_stdout_ = -1;
  int echo_ = -1;
  bool ready_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool holding_ = false;
  bool released_ = false;
  int read_ahead_ = 0;  // lines already taken with an earlier one's
  std::thread reader_;
};

// The program quits at the very moment a take is being interrupted.
class QuitWhileInterrupting : public testing::CapturePluginTest {
 protected:
  QuitWhileInterrupting() {
    folder_ = std::filesystem::temp_directory_path() / ("orvane-quit-interrupting-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ / "Videos");
    for (const char* name : {"XDG_VIDEOS_DIR", "XDG_DATA_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("XDG_VIDEOS_DIR", (folder_ / "Videos").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    log_.emplace(folder_ / "data", "take interrupted: ");
  }
  ~QuitWhileInterrupting() override {
    // The plugin goes while the log still drains: a line written to a pipe nobody reads would wait forever.
    log_->Release();
    host.registrars.Clear();
    log_.reset();
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    std::filesystem::remove_all(folder_);
  }

  std::filesystem::path folder_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::optional<LogGate> log_;
};

// The interruption is held in its first log line, after it has ended the take and before its worker
// is there to finalise it. The quit must wait for that worker: were the plugin destroyed first, the
// worker would finalise a take that no longer exists, and the take would stay unfinished.
TEST_F(QuitWhileInterrupting, TheQuitWaitsForTheTakeToBeFinalised) {
  ASSERT_TRUE(log_->ready());
  const std::string output = (folder_ / "Videos" / "take.mp4").string();
  const MethodResponse started = Call("startRecording", EncodableMap{{"fps", 30}, {"outputPath", output}});
  ASSERT_EQ(started.kind(), MethodResponse::Kind::success) << started.error().message;
  int64_t written = 0;
  for (int i = 0; i < 1000 && written == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.RunUntilIdle();
    const MethodResponse snapshot = Call("snapshot");
    const auto* frames = snapshot.value().GetIf<EncodableMap>()->Find("frameCount");
    written = frames != nullptr ? *frames->GetIf<int64_t>() : 0;
  }
  ASSERT_GT(written, 0) << "the take wrote no frame";

  std::thread interrupter([this] {
    plugin->recorder().InterruptTake("stream_stopped",
                                     "L'écran enregistré n'est plus disponible. La prise a été conservée.");
  });
  if (!log_->WaitForHeldLine(std::chrono::seconds(5))) {
    log_->Release();
    interrupter.join();
    FAIL() << "the interruption never wrote its log line";
  }

  std::atomic<bool> quit{false};
  std::thread quitter([&] {
    host.registrars.Clear();
    quit = true;
  });
  for (int i = 0; i < 100 && !quit; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(quit) << "the plugin was destroyed while its take was being interrupted";
  log_->Release();
  interrupter.join();
  quitter.join();
  plugin = nullptr;

  EXPECT_EQ(ReadJsonFile(TakeJournal()).Dump(2), "[]");
  EXPECT_TRUE(ProbeVideoFile(output).ok);
  EXPECT_TRUE(std::filesystem::exists(folder_ / "Videos" / "take.orvane.json"));
}

}  // namespace
}  // namespace orvane
