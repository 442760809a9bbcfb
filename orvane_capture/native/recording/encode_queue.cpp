/*
 * Counts the jobs that refer to each surface: Push adds one and Done, not Pop, takes it away, so a
 * surface stays reserved while its picture is being encoded.
 */
#include "encode_queue.h"

namespace orvane {

std::optional<int> EncodeQueue::FreeSurface(const std::vector<int64_t>& pictures) const {
  std::lock_guard lock(mutex_);
  std::optional<int> best;
  for (int i = 0; i < static_cast<int>(references_.size()); ++i) {
    // On equal pictures the lowest index wins.
    if (references_[i] == 0 && (!best || pictures[i] > pictures[*best])) best = i;
  }
  return best;
}

void EncodeQueue::Push(Job job) {
  {
    std::lock_guard lock(mutex_);
    ++references_[job.surface];
    jobs_.push_back(job);
  }
  ready_.notify_one();
}

std::optional<EncodeQueue::Job> EncodeQueue::Pop() {
  std::unique_lock lock(mutex_);
  // Close wakes the wait too, but jobs left behind are still handed out before nullopt.
  ready_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
  if (jobs_.empty()) return std::nullopt;
  Job job = jobs_.front();
  jobs_.pop_front();
  return job;
}

void EncodeQueue::Done(const Job& job) {
  std::lock_guard lock(mutex_);
  --references_[job.surface];
}

std::optional<int64_t> EncodeQueue::QueuedThrough() const {
  std::lock_guard lock(mutex_);
  if (jobs_.empty()) return std::nullopt;
  return jobs_.back().last;
}

void EncodeQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

}  // namespace orvane
