#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <orvane_capture/native/foundation/json_value.h>
#include "child_program.h"
#include <orvane_capture/native/foundation/take_metadata.h>

namespace orvane::runner {
namespace {

using tests::Program;
namespace fs = std::filesystem;

constexpr int kFps = 30;  // the stand-in application's

// What a command prints on its standard output.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

std::string Quoted(const fs::path& path) {
  std::string quoted(1, '\'');
  quoted += path.string();
  quoted += '\'';
  return quoted;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The real program and plugin in a folder of their own, whose data/libapp.so is an application that
// starts a take at once; its takes, journal and log go to that folder too.
class SignalledTake : public ::testing::Test {
 protected:
  SignalledTake() {
    char name[] = "/tmp/orvane-signal-XXXXXX";
    folder_ = mkdtemp(name) != nullptr ? fs::path(name) : fs::path();
    const fs::path program(std::getenv("ORVANE_PROGRAM"));
    fs::create_directories(folder_ / "data");
    fs::copy_file(program, folder_ / "Orvane");
    fs::copy_file(program.parent_path() / "liborvane_capture_plugin.so", folder_ / "liborvane_capture_plugin.so");
    fs::copy_file(std::getenv("ORVANE_TAKE_APPLICATION"), folder_ / "data" / "libapp.so");
  }
  ~SignalledTake() override { fs::remove_all(folder_); }

  // Starts the program and waits until its take holds a second of pictures; the take's video.
  std::optional<fs::path> StartTake() {
    program_.emplace(std::vector<std::string>{}, (folder_ / "Orvane").string(),
                     std::vector<std::string>{"XDG_VIDEOS_DIR=" + (folder_ / "Videos").string(),
                                              "XDG_DATA_HOME=" + (folder_ / "share").string(),
                                              "ORVANE_TEST_TAKE_READY=" + ready().string()});
    if (!program_->started()) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline && !fs::exists(ready())) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!fs::exists(ready())) return std::nullopt;
    return fs::path(ReadAll(ready()));
  }

  fs::path ready() const { return folder_ / "ready"; }
  fs::path journal() const { return folder_ / "Videos" / "Orvane" / ".takes.json"; }
  std::string log() const { return ReadAll(folder_ / "share" / "Orvane" / "diagnostics.log"); }

  fs::path folder_;
  std::optional<Program> program_;
};

struct SignalCase {
  const char* name;
  int number;
};
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class QuitOnSignal : public SignalledTake, public ::testing::WithParamInterface<SignalCase> {};

// The take is finished as at any normal quit: its file plays to its last frame, its sidecar is
// written, the journal no longer lists it, and the program ends with 0.
TEST_P(QuitOnSignal, FinishesTheTakeAndExitsZero) {
  const std::optional<fs::path> video = StartTake();
  ASSERT_TRUE(video) << "the take did not start";
  ASSERT_TRUE(program_->Signal(GetParam().number));
  EXPECT_EQ(program_->WaitForExit(std::chrono::seconds(60)), 0);

  EXPECT_EQ(ReadJsonFile(journal().string()).Dump(2), "[]");
  std::smatch summary;
  const std::string text = log();
  ASSERT_TRUE(std::regex_search(text, summary, std::regex(R"(take \S+: [0-9.]+ s, ([0-9]+) images ecrites)")))
      << "no end-of-take summary in the log:\n" << text;
  const long long written = std::stoll(summary[1]);
  EXPECT_GE(written, kFps);

  // Every picture handed to the encoder is in the file, and the whole file decodes cleanly.
  const std::string frames = Output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=nb_read_frames -of csv=p=0 " + Quoted(*video));
  EXPECT_EQ(frames, std::to_string(written) + "\n");
  EXPECT_EQ(Output("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 " +
                   Quoted(*video)),
            "aac\n");
  EXPECT_EQ(Output("ffmpeg -nostdin -v error -i " + Quoted(*video) + " -f null - 2>&1"), "");

  const fs::path sidecar_path = fs::path(*video).replace_extension(".orvane.json");
  const std::optional<TakeMetadata> sidecar = ReadTakeMetadata(sidecar_path.string());
  ASSERT_TRUE(sidecar) << "no sidecar beside " << *video;
  EXPECT_GE(sidecar->durationSeconds, static_cast<double>(written) / kFps - 1e-6);
  EXPECT_FALSE(sidecar->cursor.empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitOnSignal,
                         ::testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Int", SIGINT},
                                           SignalCase{"Hup", SIGHUP}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second signal does not wait for the take to be finished: the program ends at once with
// 128 + that signal, and the take is left for the next start to salvage.
TEST_F(SignalledTake, ASecondSignalQuitsAtOnce) {
  const std::optional<fs::path> video = StartTake();
  ASSERT_TRUE(video) << "the take did not start";
  ASSERT_TRUE(program_->Signal(SIGTERM));
  ASSERT_TRUE(program_->Signal(SIGINT));
  // Pending together, the two may be taken in either order.
  EXPECT_THAT(program_->WaitForExit(std::chrono::seconds(10)), ::testing::AnyOf(128 + SIGINT, 128 + SIGTERM));
  EXPECT_EQ(ReadJsonFile(journal().string()).Items().size(), 1u);
  EXPECT_THAT(log(), ::testing::Not(::testing::HasSubstr("images ecrites")));
}

}  // namespace
}  // namespace orvane::runner
