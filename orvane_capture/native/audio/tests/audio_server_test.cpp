// Runs against the sound server of the test session (PULSE_SERVER), whose default sink is a null
// sink. Every module a test loads is unloaded again, and the default source is put back.
#include <gtest/gtest.h>
#include <pulse/introspect.h>
#include <pulse/volume.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <orvane_capture/native/audio/audio_capture.h>
#include <orvane_capture/native/audio/audio_device_watcher.h>
#include <orvane_capture/native/audio/audio_source_list.h>
#include <orvane_capture/native/foundation/clock.h>
#include <orvane_capture/native/test_support/clocked_player.h>
#include <orvane_capture/native/audio/microphone_consent.h>
#include <orvane_capture/native/platform/pulse/pulse_queries.h>
#include <orvane_capture/native/test_support/real_time_check.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using pulse::PulseConnection;

template <typename Predicate>
bool WaitUntil(Predicate done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void OnSuccess(pa_context*, int success, void* out) { *static_cast<bool*>(out) = success != 0; }

// The test's own hand on the server.
class ServerControl {
 public:
  ServerControl() {
    int error = 0;
    connected_ = connection_.Connect("orvane-test-control", &error);
  }
  bool connected() const { return connected_; }
  const PulseConnection& connection() const { return connection_; }

  uint32_t LoadModule(const char* name, const std::string& arguments) {
    uint32_t index = PA_INVALID_INDEX;
    connection_.RunAndWait([&](pa_context* context) {
      return pa_context_load_module(
          context, name, arguments.c_str(),
          [](pa_context*, uint32_t loaded, void* out) { *static_cast<uint32_t*>(out) = loaded; }, &index);
    });
    return index;
  }
  bool UnloadModule(uint32_t index) {
    bool done = false;
    connection_.RunAndWait([&](pa_context* context) { return pa_context_unload_module(context, index, &OnSuccess, &done); });
    return done;
  }
  bool SetSinkVolume(const std::string& sink, double fraction) {
    return SetVolume(fraction, [&](pa_context* context, const pa_cvolume* volume, bool* done) {
      return pa_context_set_sink_volume_by_name(context, sink.c_str(), volume, &OnSuccess, done);
    });
  }
  bool SetSourceVolume(const std::string& source, double fraction) {
    return SetVolume(fraction, [&](pa_context* context, const pa_cvolume* volume, bool* done) {
      return pa_context_set_source_volume_by_name(context, source.c_str(), volume, &OnSuccess, done);
    });
  }
  bool SetDefaultSource(const std::string& source) {
    bool done = false;
    connection_.RunAndWait(
        [&](pa_context* context) { return pa_context_set_default_source(context, source.c_str(), &OnSuccess, &done); });
    return done;
  }

 private:
  template <typename Set>
  bool SetVolume(double fraction, Set set) {
    pa_cvolume volume;
    pa_cvolume_set(&volume, 2, static_cast<pa_volume_t>(PA_VOLUME_NORM * fraction));
    bool done = false;
    connection_.RunAndWait([&](pa_context* context) { return set(context, &volume, &done); });
    return done;
  }

  PulseConnection connection_;
  bool connected_ = false;
};

// Plays a 440 Hz sine at half of full scale into a sink until destroyed.
class TonePlayer {
 public:
  explicit TonePlayer(const std::string& sink) {
    int error = 0;
    if (!connection_.Connect("orvane-test-tone", &error)) return;
    PulseConnection::Lock lock(connection_);
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, kRate, 1};
    stream_.reset(pa_stream_new(connection_.context(), "tone", &spec, nullptr));
    if (!stream_) return;
    pa_stream_set_write_callback(stream_.get(), &TonePlayer::OnWrite, this);
    pa_stream_set_state_callback(
        stream_.get(), [](pa_stream*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        connection_.loop());
    if (pa_stream_connect_playback(stream_.get(), sink.c_str(), nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) return;
    while (pa_stream_get_state(stream_.get()) == PA_STREAM_CREATING) pa_threaded_mainloop_wait(connection_.loop());
    playing_ = pa_stream_get_state(stream_.get()) == PA_STREAM_READY;
  }
  ~TonePlayer() {
    if (!stream_) return;
    PulseConnection::Lock lock(connection_);
    pa_stream_set_write_callback(stream_.get(), nullptr, nullptr);
    pa_stream_set_state_callback(stream_.get(), nullptr, nullptr);
    pa_stream_disconnect(stream_.get());
    stream_.reset();
  }
  bool playing() const { return playing_; }

 private:
  static constexpr uint32_t kRate = 48000;

  static void OnWrite(pa_stream* stream, size_t bytes, void* self) {
    auto* player = static_cast<TonePlayer*>(self);
    std::vector<float> samples(bytes / sizeof(float));
    for (float& sample : samples) {
      sample = static_cast<float>(0.5 * std::sin(player->phase_));
      player->phase_ = std::fmod(player->phase_ + 2 * std::numbers::pi * 440.0 / kRate, 2 * std::numbers::pi);
    }
    pa_stream_write(stream, samples.data(), samples.size() * sizeof(float), nullptr, 0, PA_SEEK_RELATIVE);
  }

  PulseConnection connection_;
  pulse::StreamPtr stream_;
  double phase_ = 0;
  bool playing_ = false;
};

// How far ahead of its clock the test session's null sink mixes, at the most.
constexpr double kSinkMixesAhead = 0.05;

// What a capture handed to its samples callback.
struct Received {
  std::mutex mutex;
  uint64_t frames = 0;
  float peak = 0;
  bool stampsOnTheClock = true;
  // The first stamp off the clock, against the callback's time and the stream's opening.
  std::string offClock;

  // Made just before the capture starts.
  AudioCapture::SamplesCallback Callback(uint32_t channels) {
    return [this, channels, opened = NowSeconds()](const float* samples, uint32_t count, double seconds) {
      const double now = NowSeconds();
      std::lock_guard lock(mutex);
      frames += count;
      for (size_t i = 0; i < size_t{count} * channels; ++i) peak = std::max(peak, std::fabs(samples[i]));
      // Stamped at capture: before the packet is handed over, however late a busy machine hands it
      // over, and not before the stream was opened (a monitor's sound from a little before it). A
      // monitor's frame is stamped when the sink plays it, which the sink, mixing ahead, may do a
      // little after handing it to the monitor: up to its latency, a few milliseconds here.
      if (!(seconds <= now + kSinkMixesAhead && seconds > opened - 0.5) && stampsOnTheClock) {
        stampsOnTheClock = false;
        offClock = "stamp " + std::to_string(seconds - now) + " s from its callback, " +
                   std::to_string(seconds - opened) + " s from the opening";
      }
    };
  }
  uint64_t Frames() {
    std::lock_guard lock(mutex);
    return frames;
  }
};

class SoundServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.connected()) << "no sound server at PULSE_SERVER";
    const auto names = pulse::QueryServerNames(server_.connection());
    ASSERT_TRUE(names);
    names_ = *names;
    log_folder_ = fs::temp_directory_path() / ("orvane-audio-log-" + std::to_string(::getpid()));
    fs::remove_all(log_folder_);
    fs::create_directories(log_folder_);
    setenv("XDG_DATA_HOME", log_folder_.c_str(), 1);
  }
  void TearDown() override {
    for (uint32_t module : modules_) server_.UnloadModule(module);
    server_.SetDefaultSource(names_.defaultSource);
    fs::remove_all(log_folder_);
  }

  uint32_t Load(const char* name, const std::string& arguments) {
    const uint32_t module = server_.LoadModule(name, arguments);
    EXPECT_NE(module, PA_INVALID_INDEX) << name << " " << arguments;
    modules_.push_back(module);
    return module;
  }
  void Unload(uint32_t module) {
    EXPECT_TRUE(server_.UnloadModule(module));
    std::erase(modules_, module);
  }
  // Occurrences of `line` in the diagnostics log.
  size_t LogCount(const std::string& line) const {
    std::ifstream in(log_folder_ / "Orvane" / "diagnostics.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    size_t count = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++count;
    return count;
  }

  ServerControl server_;
  pulse::ServerNames names_;
  std::vector<uint32_t> modules_;
  fs::path log_folder_;
};

constexpr const char* kTestMic = "orvane_test_mic";

TEST_F(SoundServerTest, ListsTheSystemSoundFirstAndNoMonitor) {
  Load("module-null-source",
       std::string("source_name=") + kTestMic + " rate=48000 channels=6 description=Micro_de_test");
  const auto sink = pulse::QuerySink(server_.connection(), names_.defaultSink);
  ASSERT_TRUE(sink);

  std::vector<AudioSource> list = ListAudioSources();
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[0].id, "system-audio");
  EXPECT_EQ(list[0].name, "Son du système (" + sink->description + ")");
  std::vector<std::string> monitors;
  for (const pulse::SourceFacts& source : pulse::QuerySources(server_.connection())) {
    if (source.isMonitor) monitors.push_back(source.name);
  }
  ASSERT_FALSE(monitors.empty());
  const AudioSource* mic = nullptr;
  for (const AudioSource& source : list) {
    EXPECT_EQ(std::count(monitors.begin(), monitors.end(), source.id), 0) << source.id;
    if (source.id == kTestMic) mic = &source;
  }
  ASSERT_NE(mic, nullptr);
  EXPECT_EQ(mic->name, "Micro_de_test");
  EXPECT_EQ(mic->transport, "virtual");
  EXPECT_EQ(mic->connectionLabel, "Périphérique virtuel");
  EXPECT_EQ(mic->formatLabel, "48 kHz · 6 canaux");
  EXPECT_TRUE(mic->isAvailable);
  EXPECT_FALSE(mic->isDefault);

  // The monitor of a sink is never the default microphone; a real source is.
  ASSERT_TRUE(server_.SetDefaultSource(sink->monitorSource));
  EXPECT_FALSE(RequestMicrophoneAccess());
  ASSERT_TRUE(server_.SetDefaultSource(kTestMic));
  EXPECT_TRUE(RequestMicrophoneAccess());
  EXPECT_TRUE(MicrophonePermitted());
  list = ListAudioSources();
  ASSERT_GE(list.size(), 2u);
  EXPECT_EQ(list[1].id, kTestMic);
  EXPECT_TRUE(list[1].isDefault);
}

TEST_F(SoundServerTest, CapturesAToneFromTheSystemSound) {
  const auto sink = pulse::QuerySink(server_.connection(), names_.defaultSink);
  ASSERT_TRUE(sink);
  const auto monitor = pulse::QuerySource(server_.connection(), sink->monitorSource);
  ASSERT_TRUE(monitor);

  Received received;
  AudioCapture capture;
  ASSERT_TRUE(capture.Start("system-audio", received.Callback(monitor->sampleSpec.channels)));
  EXPECT_TRUE(capture.running());
  EXPECT_EQ(capture.channels(), monitor->sampleSpec.channels);
  EXPECT_EQ(capture.sampleRate(), monitor->sampleSpec.rate);

  TonePlayer tone(sink->name);
  ASSERT_TRUE(tone.playing());
  const uint64_t fifth_of_a_second = capture.sampleRate() / 5;
  ASSERT_TRUE(WaitUntil([&] { return capture.capturedFrames() >= fifth_of_a_second; }));
  EXPECT_GT(capture.level(), 0.2f);
  EXPECT_TRUE(capture.running());
  capture.Stop();
  EXPECT_FALSE(capture.running());
  EXPECT_FALSE(capture.deviceLost());

  std::lock_guard lock(received.mutex);
  EXPECT_GE(received.frames, capture.capturedFrames());
  EXPECT_GT(received.peak, 0.3f);
  EXPECT_LT(received.peak, 0.8f);
  EXPECT_TRUE(received.stampsOnTheClock) << received.offClock;
}

TEST_F(SoundServerTest, SilenceArrivesAsZerosThatAreNotCounted) {
  Received received;
  AudioCapture capture;
  ASSERT_TRUE(capture.Start("system-audio", received.Callback(2)));
  const uint64_t fifth_of_a_second = capture.sampleRate() / 5;
  ASSERT_TRUE(WaitUntil([&] { return received.Frames() >= fifth_of_a_second; }));
  EXPECT_EQ(capture.capturedFrames(), 0u);
  EXPECT_EQ(capture.level(), 0.0f);
  EXPECT_TRUE(capture.running());
}

TEST_F(SoundServerTest, AMicrophoneUnloadedDuringTheCaptureEndsItWithOneLossLine) {
  const uint32_t module = Load("module-null-source", std::string("source_name=") + kTestMic);
  Received received;
  AudioCapture capture;
  ASSERT_TRUE(capture.Start(kTestMic, received.Callback(2)));
  ASSERT_TRUE(WaitUntil([&] { return received.Frames() > 0; }));

  Unload(module);
  ASSERT_TRUE(WaitUntil([&] { return !capture.running(); }));
  EXPECT_TRUE(capture.deviceLost());
  EXPECT_EQ(capture.level(), 0.0f);
  capture.Stop();
  EXPECT_EQ(LogCount("audio: device lost during the take"), 1u);
}

// A sink whose player keeps a deep buffer can rewind what it mixed, so the server holds its
// monitor's sound back out of the recording's timing reports (about 10 ms on a null sink): each
// beep must still be stamped when the sink plays it, whatever the player's buffer.
TEST_F(SoundServerTest, AMonitorStampsEachBeepWhenTheSinkPlaysIt) {
  Load("module-null-sink", "sink_name=orvane_test_beeps rate=48000");
  real_time_test::RunOnTime(0.002, [&] {
    struct Case {
      const char* name;
      double buffer_seconds;
    };
    for (const Case& c : {Case{"a short buffer", 0.02}, Case{"a 100 ms buffer", 0.1}, Case{"a 250 ms buffer", 0.25}}) {
      SCOPED_TRACE(c.name);
      bool measured = false;
      for (int attempt = 0; attempt < 3 && !measured; ++attempt) {
        std::vector<double> beeps;
        std::atomic<bool> scheduled{false};
        std::vector<double> heard;
        {
          audio_test::ClockedPlayer player(
              "orvane_test_beeps", 48000,
              [&](double t) -> float {
                if (!scheduled) return 0;
                for (const double beep : beeps) {
                  if (t >= beep && t < beep + 0.1) {
                    return 0.8f * static_cast<float>(std::sin(2 * std::numbers::pi * 1000 * (t - beep)));
                  }
                }
                return 0;
              },
              c.buffer_seconds);
          ASSERT_FALSE(player.failed());
          // A new sink first plays out what it rendered ahead before it had any stream.
          ASSERT_TRUE(WaitUntil([&] { return player.ready(); }));
          std::mutex lock;
          double last_loud = -1;
          AudioCapture capture;
          const auto hear = [&](const float* samples, uint32_t frames, double seconds) {
            std::lock_guard guard(lock);
            for (uint32_t f = 0; f < frames; ++f) {
              if (std::fabs(samples[size_t{f} * capture.channels()]) <= 0.2f) continue;
              const double at = seconds + static_cast<double>(f) / capture.sampleRate();
              if (at - last_loud > 0.05) heard.push_back(at);
              last_loud = at;
            }
          };
          ASSERT_TRUE(capture.Start("orvane_test_beeps.monitor", hear));
          ASSERT_TRUE(WaitUntil([&] { return capture.firstFrameSeconds().has_value(); }));
          const double now = NowSeconds();
          for (int k = 0; k < 4; ++k) beeps.push_back(now + 0.5 + 0.3 * k);
          player.Watch();
          scheduled = true;
          std::this_thread::sleep_for(std::chrono::milliseconds(1900));
          capture.Stop();
          measured = !player.Spoiled();
        }
        if (!measured) continue;
        ASSERT_EQ(heard.size(), beeps.size());
        for (size_t k = 0; k < beeps.size(); ++k) EXPECT_NEAR(heard[k], beeps[k], 0.002) << "beep " << k;
      }
      EXPECT_TRUE(measured) << "the player ran dry in every attempt";
    }
  });
}

// Each packet's first frame on the NowSeconds clock and its length, as a receiver gets them.
struct Stamps {
  std::mutex mutex;
  std::vector<std::pair<double, uint32_t>> packets;
  AudioCapture::SamplesCallback Callback() {
    return [this](const float*, uint32_t frames, double seconds) {
      std::lock_guard lock(mutex);
      packets.emplace_back(seconds, frames);
    };
  }
  size_t Count() {
    std::lock_guard lock(mutex);
    return packets.size();
  }
};

// A take's stream given back at its stop waits for the next take's receiver as a prepared one does:
// the first receiver hears no more of it, and the next one's packets, the kept ones first, follow
// the first one's on the same clock, frame after frame, as the server's reports place them.
TEST_F(SoundServerTest, AStreamGivenBackServesTheNextReceiverOnTheSameClock) {
  AudioCapture capture;
  ASSERT_TRUE(capture.Prepare("system-audio"));
  ASSERT_TRUE(WaitUntil([&] { return capture.firstFrameSeconds().has_value(); }));
  Stamps first, next;
  ASSERT_TRUE(capture.Attach(first.Callback()));
  ASSERT_TRUE(WaitUntil([&] { return first.Count() >= 10; }));
  ASSERT_TRUE(capture.Detach("system-audio"));
  EXPECT_EQ(capture.preparedFor(), std::optional<std::string>("system-audio"));
  EXPECT_TRUE(capture.RecordsFrom("system-audio"));
  EXPECT_FALSE(capture.RecordsFrom(""));
  const size_t heard_by_first = first.Count();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(first.Count(), heard_by_first) << "the first receiver still hears the stream";
  ASSERT_TRUE(capture.Attach(next.Callback()));
  ASSERT_TRUE(WaitUntil([&] { return next.Count() >= 10; }));
  capture.Stop();
  EXPECT_FALSE(capture.Detach("system-audio"));

  std::lock_guard first_lock(first.mutex), next_lock(next.mutex);
  const auto end_of = [&](const std::pair<double, uint32_t>& packet) {
    return packet.first + static_cast<double>(packet.second) / capture.sampleRate();
  };
  // The kept sound begins where the first receiver's ended, or after it; a stream read late
  // comes back in one piece.
  EXPECT_GE(next.packets.front().first, end_of(first.packets.back()) - 0.002);
  EXPECT_LE(next.packets.front().first, end_of(first.packets.back()) + 0.6);
  for (size_t k = 1; k < next.packets.size(); ++k) {
    EXPECT_NEAR(next.packets[k].first, end_of(next.packets[k - 1]), 0.002) << "packet " << k;
  }
}

// The default source may change while a stream waits: it then no longer records what "" means.
TEST_F(SoundServerTest, AStreamOfTheDefaultSourceNoLongerServesItOnceItChanges) {
  Load("module-null-source", std::string("source_name=") + kTestMic);
  Load("module-null-source", "source_name=orvane_test_other_mic");
  ASSERT_TRUE(server_.SetDefaultSource(kTestMic));
  AudioCapture capture;
  ASSERT_TRUE(capture.Prepare(""));
  EXPECT_TRUE(capture.RecordsFrom(""));
  EXPECT_TRUE(capture.RecordsFrom(kTestMic));
  EXPECT_FALSE(capture.RecordsFrom("system-audio"));
  ASSERT_TRUE(server_.SetDefaultSource("orvane_test_other_mic"));
  EXPECT_FALSE(capture.RecordsFrom(""));
  EXPECT_TRUE(capture.RecordsFrom(kTestMic));
}

TEST_F(SoundServerTest, StartRefusesWhatIsNotThere) {
  AudioCapture capture;
  EXPECT_FALSE(capture.Start("orvane_no_such_source", nullptr));
  EXPECT_FALSE(capture.running());
  EXPECT_EQ(LogCount("audio: endpoint not found: 0x00000002"), 1u);

  // Without a microphone as the default source there is no default capture.
  const auto sink = pulse::QuerySink(server_.connection(), names_.defaultSink);
  ASSERT_TRUE(sink);
  ASSERT_TRUE(server_.SetDefaultSource(sink->monitorSource));
  EXPECT_FALSE(capture.Start("", nullptr));
  EXPECT_EQ(LogCount("audio: endpoint not found"), 2u);

  Load("module-null-source", std::string("source_name=") + kTestMic);
  ASSERT_TRUE(server_.SetDefaultSource(kTestMic));
  EXPECT_TRUE(capture.Start("", nullptr));
  EXPECT_TRUE(capture.running());
}

TEST_F(SoundServerTest, DeviceEventsAreReportedOnceAndVolumeChangesNotAtAll) {
  std::atomic<int> changes{0};
  PulseConnection connection;
  int error = 0;
  ASSERT_TRUE(connection.Connect("orvane-test-listener", &error));
  DeviceEventListener listener([&] { ++changes; });
  ASSERT_TRUE(listener.Subscribe(connection));
  // Two round trips on the listener's connection: the first brings every event sent before it,
  // the second the answers to what those events asked.
  auto settled = [&] {
    pulse::QueryServerNames(connection);
    pulse::QueryServerNames(connection);
    return changes.load();
  };

  const uint32_t sink = Load("module-null-sink", "sink_name=orvane_test_sink");
  EXPECT_EQ(settled(), 1);
  ASSERT_TRUE(server_.SetSinkVolume("orvane_test_sink", 0.5));
  ASSERT_TRUE(server_.SetSourceVolume("orvane_test_sink.monitor", 0.5));
  EXPECT_EQ(settled(), 1);
  const uint32_t mic = Load("module-null-source", std::string("source_name=") + kTestMic);
  EXPECT_EQ(settled(), 2);
  ASSERT_TRUE(server_.SetSourceVolume(kTestMic, 0.3));
  EXPECT_EQ(settled(), 2);
  ASSERT_TRUE(server_.SetDefaultSource(kTestMic));
  EXPECT_EQ(settled(), 3);
  ASSERT_TRUE(server_.SetDefaultSource(names_.defaultSource));
  EXPECT_EQ(settled(), 4);
  Unload(mic);
  EXPECT_EQ(settled(), 5);
  Unload(sink);
  EXPECT_EQ(settled(), 6);
}

TEST_F(SoundServerTest, TheWatcherCallsBackForEachChange) {
  std::atomic<int> changes{0};
  AudioDeviceWatcher watcher;
  ASSERT_TRUE(watcher.Start([&] { ++changes; }));
  const uint32_t mic = Load("module-null-source", std::string("source_name=") + kTestMic);
  EXPECT_TRUE(WaitUntil([&] { return changes >= 1; }));
  Unload(mic);
  EXPECT_TRUE(WaitUntil([&] { return changes >= 2; }));
  watcher.Stop();
  const int seen = changes;
  const uint32_t again = Load("module-null-source", std::string("source_name=") + kTestMic);
  Unload(again);
  EXPECT_EQ(changes, seen);
}

}  // namespace
}  // namespace orvane
