#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace orvane {

// Hands converted pictures from the take's pacer to its encoder thread, so the pacer keeps time
// even while the encoder is busy. A job is one picture (a surface of a small pool) to be written
// as frames `first` to `last`; a surface is reused only once no queued job refers to it.
class EncodeQueue {
 public:
  struct Job {
    int surface = 0;
    int64_t first = 0;
    int64_t last = 0;
    bool repeat = false;  // the surface's picture is the one of frame `first - 1`
  };

  explicit EncodeQueue(int surfaces) : references_(surfaces, 0) {}

  // Pacer: of the surfaces no job refers to, the one whose entry in `pictures` (the picture it
  // holds) is the newest; none when the encoder holds them all.
  std::optional<int> FreeSurface(const std::vector<int64_t>& pictures) const;
  void Push(Job job);
  // Encoder: the next job; none once closed and drained.
  std::optional<Job> Pop();
  void Done(const Job& job);
  // The last frame of the jobs still queued; none when the queue is empty.
  std::optional<int64_t> QueuedThrough() const;
  // The encoder finishes what is queued, then Pop answers none.
  void Close();

 private:
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  std::vector<int> references_;
  bool closed_ = false;
};

}  // namespace orvane
