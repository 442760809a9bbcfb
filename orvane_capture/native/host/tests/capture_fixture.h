#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include <engine/event_channel.h>
#include <engine/method_channel.h>
#include <engine/testing/headless_host.h>
#include <orvane_capture/native/host/orvane_capture_plugin.h>

namespace orvane::testing {

// Points the Videos folder at `folder` for as long as it lives, then back where it was.
class VideosFolderFor {
 public:
  explicit VideosFolderFor(const std::filesystem::path& folder) {
    if (const char* saved = std::getenv("XDG_VIDEOS_DIR")) saved_ = saved;
    setenv("XDG_VIDEOS_DIR", folder.c_str(), 1);
  }
  ~VideosFolderFor() {
    if (saved_) {
      setenv("XDG_VIDEOS_DIR", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_VIDEOS_DIR");
    }
  }
  VideosFolderFor(const VideosFolderFor&) = delete;
  VideosFolderFor& operator=(const VideosFolderFor&) = delete;

 private:
  std::optional<std::string> saved_;
};

// The capture plugin on a headless engine, spoken to from the application's end through the real
// codec, with every "state" channel event recorded.
class CapturePluginTest : public ::testing::Test {
  // Folders removed only once the plugin and its workers are gone: a stopped take's copy may still
  // be writing into its folder when the test's body ends.
  struct RemovedLast {
    std::vector<std::filesystem::path> folders;
    ~RemovedLast() {
      for (const std::filesystem::path& folder : folders) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
      }
    }
  } removed_last_;

 protected:
  CapturePluginTest() {
    auto& registrar = host.registrars.RegistrarForPlugin("OrvaneCapturePluginCApi");
    auto owned = std::make_unique<OrvaneCapturePlugin>(registrar);
    plugin = owned.get();
    registrar.AddPlugin(std::move(owned));
  }

  // Answers given later by a worker are waited for, a few seconds at most.
  engine::MethodResponse Call(const std::string& method, const engine::EncodableValue& arguments = {}) {
    std::optional<engine::MethodResponse> answer;
    capture.InvokeMethod(method, arguments, [&](engine::MethodResponse r) { answer = std::move(r); });
    host.RunUntilIdle();
    for (int i = 0; i < 500 && !answer; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      host.RunUntilIdle();
    }
    EXPECT_TRUE(answer.has_value()) << method << " was not answered";
    return answer.value_or(engine::MethodResponse::Dropped());
  }

  void RemoveAtEnd(const std::filesystem::path& folder) { removed_last_.folders.push_back(folder); }

  void Listen() {
    state.Listen({}, {.on_event = [this](const engine::EncodableValue& event) {
      events.push_back(*event.GetIf<engine::EncodableMap>());
    }});
    host.RunUntilIdle();
  }

  // The "event" key of each event received so far.
  std::vector<std::string> EventNames() const {
    std::vector<std::string> names;
    for (const auto& event : events) names.push_back(*event.Find("event")->GetIf<std::string>());
    return names;
  }

  engine::testing::HeadlessHost host;
  OrvaneCapturePlugin* plugin = nullptr;
  engine::MethodChannel capture{host.app(), kCaptureChannel};
  engine::EventStreamClient state{host.app(), kStateChannel};
  std::vector<engine::EncodableMap> events;
};

}  // namespace orvane::testing
