#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include <orvane_capture/native/recording/takes_awaiting_room.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// Each take is tried again until its retry says it waits no more; a forgotten take is not tried
// again, and a take added once the others are done starts the retries again.
TEST(TakesAwaitingRoom, RetriesEachTakeUntilItWaitsNoMore) {
  std::mutex lock;
  std::map<std::string, int> tries;
  std::map<std::string, int> done_after{{"a.mp4", 2}, {"b.mp4", 4}, {"c.mp4", 1}};
  TakesAwaitingRoom waiting(
      [&](const std::string& video) {
        std::lock_guard guard(lock);
        return ++tries[video] >= done_after[video];
      },
      5ms);
  const auto tried = [&](const std::string& video) {
    std::lock_guard guard(lock);
    return tries[video];
  };
  const auto settle = [&](auto until) {
    for (int i = 0; i < 2000 && !until(); ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
  };
  waiting.Add("a.mp4");
  waiting.Add("b.mp4");
  waiting.Add("forgotten.mp4");
  settle([&] { return tried("forgotten.mp4") >= 1; });
  waiting.Forget("forgotten.mp4");
  std::this_thread::sleep_for(20ms);  // a retry under way as it was forgotten ends
  const int forgotten = tried("forgotten.mp4");
  settle([&] { return tried("b.mp4") >= 4; });
  EXPECT_EQ(tried("a.mp4"), 2);
  EXPECT_EQ(tried("b.mp4"), 4);
  EXPECT_EQ(tried("forgotten.mp4"), forgotten);

  waiting.Add("c.mp4");
  settle([&] { return tried("c.mp4") >= 1; });
  EXPECT_EQ(tried("c.mp4"), 1);
  waiting.Stop();
  waiting.Add("after.mp4");
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(tried("after.mp4"), 0);
}

}  // namespace
}  // namespace orvane
