#include <orvane_capture/native/export/handoff_queue.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace orvane {
namespace {

// The stage ahead never runs further than the queue holds, and what it handed on arrives in order.
TEST(HandoffQueue, HoldsNoMoreThanItsCapacityAndKeepsTheOrder) {
  HandoffQueue<int> queue(2);
  std::atomic<int> pushed{0};
  std::jthread ahead([&] {
    for (int i = 0; i < 50; ++i) {
      ASSERT_TRUE(queue.Push(i));
      ++pushed;
    }
    queue.Close();
  });
  std::vector<int> received;
  while (pushed.load() < 2) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(pushed.load(), 2);  // the third waits for room
  while (std::optional<int> item = queue.Pop()) received.push_back(*item);
  ASSERT_EQ(received.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(received[i], i);
}

// Closing wakes a stage waiting on either side: the one ahead is refused, the one behind gets what
// is left, then nothing.
TEST(HandoffQueue, ClosingWakesBothSidesAndLeavesWhatItHeld) {
  HandoffQueue<int> queue(1);
  ASSERT_TRUE(queue.Push(7));
  std::atomic<bool> refused{false};
  std::jthread blocked([&] { refused = !queue.Push(8); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  queue.Close();
  blocked.join();
  EXPECT_TRUE(refused.load());
  EXPECT_EQ(queue.Pop(), std::optional<int>(7));
  EXPECT_EQ(queue.Pop(), std::nullopt);
  EXPECT_FALSE(queue.Push(9));

  HandoffQueue<int> empty(1);
  std::jthread waiting([&] { EXPECT_EQ(empty.Pop(), std::nullopt); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  empty.Close();
}

}  // namespace
}  // namespace orvane
