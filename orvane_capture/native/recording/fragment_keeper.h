#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace orvane {

// Runs its work on a thread of its own each time it is poked, so that the threads that write a
// take never wait for the disk; pokes that come while the work runs are folded into one more run.
class FragmentKeeper {
 public:
  explicit FragmentKeeper(std::function<void()> work);
  // Stops it.
  ~FragmentKeeper();
  FragmentKeeper(const FragmentKeeper&) = delete;
  FragmentKeeper& operator=(const FragmentKeeper&) = delete;

  // Any thread.
  void Poke();
  // Waits for a run under way; nothing runs afterwards, whatever pokes were pending.
  void Stop();

 private:
  void Run();

  std::function<void()> work_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool poked_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvane
