/*
 * Checks the events and tasks that reach the platform thread: the state sent on a listen, the
 * ticker that repeats it, and closures posted from other threads. Nothing is delivered until the
 * host runs, so the tests can queue work first and then look at what one drain brings. The last
 * test builds its own host and plugin in order to destroy the plugin with work still queued.
 */
#include <chrono>
#include <thread>

#include "capture_fixture.h"

namespace orvane {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using testing::CapturePluginTest;

TEST_F(CapturePluginTest, AListenGetsOneStateEventThenNothingWhileIdle) {
  Listen();
  ASSERT_EQ(EventNames(), std::vector<std::string>{"state"});
  EXPECT_EQ(events[0], (EncodableMap{{"event", "state"},
                                     {"isRecording", false},
                                     {"elapsedSeconds", 0.0},
                                     {"frameCount", int64_t{0}},
                                     {"droppedCount", int64_t{0}},
                                     {"audioLevel", -1.0}}));
  // A second drain shows that the single event was not just the first of a series.
  host.RunUntilIdle();
  EXPECT_EQ(events.size(), 1u);
}

TEST_F(CapturePluginTest, TheTickerSendsStateEventsUntilStopped) {
  Listen();
  plugin->StartStateTicker();
  // Ticks are posted from the ticker's thread and delivered by the platform thread.
  for (int i = 0; i < 300 && events.size() < 4; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    host.RunUntilIdle();
  }
  plugin->StopStateTicker();
  // Ticks posted before the stop may still be queued; they are delivered now so that the count
  // below is final.
  host.RunUntilIdle();
  const size_t after_stop = events.size();
  EXPECT_GE(after_stop, 4u);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  host.RunUntilIdle();
  EXPECT_EQ(events.size(), after_stop);
}

TEST_F(CapturePluginTest, CancelStopsTheTickerAndANewListenDoesNotRestartIt) {
  Listen();
  plugin->StartStateTicker();
  // The ticker is cancelled while running, not stopped by name, so cancelling the stream has to
  // end it.
  state.Cancel();
  host.RunUntilIdle();
  Listen();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  host.RunUntilIdle();
  // One state for each of the two listens; a ticker still alive would add more.
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"state", "state"}));
}

TEST_F(CapturePluginTest, PostedTasksRunInOrderInOneDrainAndBeforeALaterAnswer) {
  std::vector<std::string> arrivals;
  state.Listen({}, {.on_event = [&](const EncodableValue& event) {
    arrivals.push_back(*event.GetIf<EncodableMap>()->Find("event")->GetIf<std::string>());
  }});
  host.RunUntilIdle();
  arrivals.clear();

  std::vector<int> ran;
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i) plugin->PostToPlatformThread([&ran, i] { ran.push_back(i); });
    plugin->PostToPlatformThread([this] { plugin->EmitStateChannelEvent({{"event", "devicesChanged"}}); });
  });
  // After the join all tasks are queued, and none may have run on the worker's own thread.
  worker.join();
  EXPECT_TRUE(ran.empty());
  capture.InvokeMethod("retakeShortcut", {}, [&](engine::MethodResponse) { arrivals.push_back("answer"); });
  host.RunUntilIdle();
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  // The event was emitted by a task posted before the call, so it must overtake nothing and still
  // come before the answer.
  EXPECT_EQ(arrivals, (std::vector<std::string>{"devicesChanged", "answer"}));
}

TEST(CapturePluginLifetime, TasksPostedAfterThePluginIsGoneNeverRun) {
  engine::testing::HeadlessHost host;
  auto& registrar = host.registrars.RegistrarForPlugin("OrvaneCapturePluginCApi");
  auto plugin = std::make_unique<OrvaneCapturePlugin>(registrar);
  bool ran = false;
  plugin->PostToPlatformThread([&ran] { ran = true; });
  // The ticker is left running on purpose, so destroying the plugin has to deal with its thread as
  // well as the queued task.
  plugin->StartStateTicker();
  // The plugin goes before the host has run once, so the task is still waiting when the drain
  // below comes.
  plugin.reset();
  host.RunUntilIdle();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace orvane
