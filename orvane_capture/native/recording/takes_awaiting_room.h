#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace orvane {

// Takes whose rewrite with the index first found no room on the disk: each is tried again every few
// seconds on a thread of its own, so that it is rewritten soon after room is back, until it no longer
// waits. The thread runs only while some take waits.
class TakesAwaitingRoom {
 public:
  // Tries one take again; true when it waits no more (rewritten, gone, or taken over).
  using Retry = std::function<bool(const std::string& video_path)>;

  // Cheap for a take that still finds no room, a retry looks at the disk before it copies.
  explicit TakesAwaitingRoom(Retry retry, std::chrono::milliseconds period = std::chrono::seconds(5))
      : retry_(std::move(retry)), period_(period) {}
  // Stops it.
  ~TakesAwaitingRoom();
  TakesAwaitingRoom(const TakesAwaitingRoom&) = delete;
  TakesAwaitingRoom& operator=(const TakesAwaitingRoom&) = delete;

  // Any thread.
  void Add(const std::string& video_path);
  void Forget(const std::string& video_path);
  // Waits for a retry under way; none runs afterwards.
  void Stop();

 private:
  void Run();

  Retry retry_;
  const std::chrono::milliseconds period_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::set<std::string> waiting_;
  bool stopping_ = false;
  bool running_ = false;  // the thread is in Run
  std::thread thread_;
};

}  // namespace orvane
