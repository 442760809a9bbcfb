// Runs against the sound server of the test session (PULSE_SERVER).
#include <gtest/gtest.h>
#include <pulse/mainloop-api.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <media/pulse_connection.h>

namespace orvane {
namespace {

using pulse::PulseConnection;

struct BusyLoop {
  std::atomic<bool> started{false};
  std::atomic<bool> finished{false};
};

// Keeps the loop's thread in a callback for a while, as a server event being handled does.
void KeepBusy(pa_mainloop_api* api, pa_defer_event* event, void* state) {
  api->defer_free(event);
  auto* busy = static_cast<BusyLoop*>(state);
  busy->started = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  busy->finished = true;
}

// A library that ends its context from another thread without the loop lock (Qt Multimedia does,
// at exit) must not run that teardown while the loop's thread is inside a callback: libpulse's
// event lists would then be changed by both threads at once.
TEST(PulseTeardownLock, ADisconnectWithoutTheLockWaitsForTheLoopThread) {
  BusyLoop busy;
  std::atomic<bool> finished_when_ended{false};
  PulseConnection connection;
  connection.SetOnLost([&] { finished_when_ended = busy.finished.load(); });
  int error = 0;
  ASSERT_TRUE(connection.Connect("orvane-test-teardown", &error)) << error;
  {
    PulseConnection::Lock lock(connection);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(connection.loop());
    api->defer_new(api, &KeepBusy, &busy);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  while (!busy.started && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(busy.started);
  pa_context_disconnect(connection.context());
  EXPECT_TRUE(finished_when_ended);
}

struct StartRace {
  pa_threaded_mainloop* loop;
  pa_context* context;
  std::atomic<bool> done{false};
  std::atomic<bool> raced{false};
};

// Takes and drops references to the context, as libpulse's callbacks do, for as long as the loop
// does not know this is its thread: the thread that started it has not returned yet.
void RefWhileUnknown(pa_mainloop_api* api, pa_defer_event* event, void* state) {
  api->defer_free(event);
  auto* race = static_cast<StartRace*>(state);
  while (!pa_threaded_mainloop_in_thread(race->loop)) {
    race->raced = true;
    pa_context_unref(pa_context_ref(race->context));
  }
  race->done = true;
}

// A loop's thread runs its first callbacks before the start that made it has returned when the
// starting thread waits for a core. References dropped there take no lock: one taken while the
// loop's thread is unknown would be released once it is known, and libpulse aborts on that.
TEST(PulseTeardownLock, ReferencesDroppedBeforeTheStartReturnsTakeNoLock) {
  int raced = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int i = 0; i < 5000 && raced < 8 && std::chrono::steady_clock::now() < deadline; ++i) {
    pulse::MainloopPtr loop(pa_threaded_mainloop_new());
    ASSERT_TRUE(loop);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop.get());
    pulse::ContextPtr context(pa_context_new(api, "orvane-test-start"));
    ASSERT_TRUE(context);
    StartRace race{loop.get(), context.get()};
    api->defer_new(api, &RefWhileUnknown, &race);
    ASSERT_EQ(pa_threaded_mainloop_start(loop.get()), 0);
    while (!race.done) std::this_thread::yield();
    pa_threaded_mainloop_stop(loop.get());
    raced += race.raced ? 1 : 0;
  }
  if (raced == 0) GTEST_SKIP() << "the loop's thread never ran before its start returned";
  std::printf("the loop's thread ran before its start returned in %d starts\n", raced);
}

}  // namespace
}  // namespace orvane
