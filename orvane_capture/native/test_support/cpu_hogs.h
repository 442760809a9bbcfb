#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace orvane::testing_load {

// Threads that keep every core busy while they live.
class CpuHogs {
 public:
  explicit CpuHogs(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        volatile uint64_t spin = 0;
        while (!stop_) spin = spin + 1;
      });
    }
  }
  ~CpuHogs() {
    stop_ = true;
    for (auto& thread : threads_) thread.join();
  }
  CpuHogs(const CpuHogs&) = delete;
  CpuHogs& operator=(const CpuHogs&) = delete;

  // Twice as many as the machine has cores.
  static unsigned Doubled() { return 2 * std::max(1u, std::thread::hardware_concurrency()); }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

}  // namespace orvane::testing_load
