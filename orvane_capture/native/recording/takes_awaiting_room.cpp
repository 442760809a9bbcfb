/*
 * Retries waiting takes on one background thread, started by Add when none runs and ending once
 * the set is empty; mutex_ guards the set and flags but is released during each retry.
 */
#include "takes_awaiting_room.h"

#include <vector>

namespace orvane {

TakesAwaitingRoom::~TakesAwaitingRoom() { Stop(); }

void TakesAwaitingRoom::Add(const std::string& video_path) {
  std::thread ended;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    waiting_.insert(video_path);
    if (running_) return;
    // The thread that found nothing left to wait for has ended.
    ended = std::move(thread_);
    running_ = true;
    thread_ = std::thread([this] { Run(); });
  }
  // Moved out first because assigning over a joinable std::thread terminates the program.
  if (ended.joinable()) ended.join();
}

void TakesAwaitingRoom::Forget(const std::string& video_path) {
  std::lock_guard lock(mutex_);
  waiting_.erase(video_path);
}

void TakesAwaitingRoom::Stop() {
  std::thread thread;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    thread = std::move(thread_);
  }
  wake_.notify_all();
  if (thread.joinable()) thread.join();
}

void TakesAwaitingRoom::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_ && !waiting_.empty()) {
    if (wake_.wait_for(lock, period_, [this] { return stopping_; })) break;
    // A copy, since Add and Forget may change the set while the lock is released.
    const std::vector<std::string> waiting(waiting_.begin(), waiting_.end());
    for (const std::string& video : waiting) {
      if (!waiting_.contains(video)) continue;  // forgotten meanwhile
      lock.unlock();
      const bool done = retry_(video);
      lock.lock();
      if (stopping_) break;
      if (done) waiting_.erase(video);
    }
  }
  // Set under the same lock hold that found the set empty, so a later Add starts a new thread.
  running_ = false;
}

}  // namespace orvane
