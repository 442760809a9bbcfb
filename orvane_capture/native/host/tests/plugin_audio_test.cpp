/*
 * Adds and removes a real audio sink with pactl and checks that the plugin reports each change
 * once on the state channel, then that the source list starts with the system sound. It needs a
 * running sound server that pactl can reach.
 */
#include <chrono>
#include <cstdio>
#include <thread>

#include "capture_fixture.h"

namespace orvane {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using testing::CapturePluginTest;

// Gives standard output without its trailing newlines, so a module number can go straight into the
// next command. The exit status is ignored; a failed command shows only as empty output.
std::string Shell(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    pclose(pipe);
  }
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

// Runs the platform thread until `done` or a generous limit.
template <typename Done>
void RunUntil(engine::testing::HeadlessHost& host, Done done) {
  // Five seconds or a little more. Running out of time is silent, so the caller has to check the
  // result.
  for (int i = 0; i < 500 && !done(); ++i) {
    host.RunUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TEST_F(CapturePluginTest, ASinkAddedAndRemovedGivesOneDevicesChangedEachAndTheListHasTheSystemSound) {
  Listen();
  // Drops what the listen itself sent, so only device changes are counted.
  events.clear();
  const std::string module = Shell("pactl load-module module-null-sink sink_name=orvane_plugin_probe");
  ASSERT_FALSE(module.empty());
  RunUntil(host, [&] { return !events.empty(); });
  Shell("pactl unload-module " + module);
  RunUntil(host, [&] { return events.size() >= 2; });
  // Leaves time for a surplus event, which the exact comparison below would then catch.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  host.RunUntilIdle();
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"devicesChanged", "devicesChanged"}));

  const auto sources = Call("listAudioSources").value();
  ASSERT_NE(sources.GetIf<EncodableList>(), nullptr);
  ASSERT_FALSE(sources.GetIf<EncodableList>()->empty());
  const auto& first = *sources.GetIf<EncodableList>()->front().GetIf<EncodableMap>();
  EXPECT_EQ(*first.Find("id")->GetIf<std::string>(), "system-audio");
}

}  // namespace
}  // namespace orvane
