// Runs against the sound server of the test session (PULSE_SERVER).
#include <gtest/gtest.h>
#include <pulse/mainloop-api.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "orvane_capture/native/platform/pulse/pulse_connection.h"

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

}  // namespace
}  // namespace orvane
