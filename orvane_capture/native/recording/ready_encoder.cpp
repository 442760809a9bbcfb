/*
 * Opens the encoder on a worker and hands it over through a shared Work, whose done flag tells
 * Take when to stop waiting.
 */
#include "ready_encoder.h"

#include <condition_variable>
#include <mutex>

#include "take_writer.h"
#include "worker_threads.h"

namespace orvane {

struct ReadyEncoder::Work {
  std::mutex lock;
  std::condition_variable ended;
  bool done = false;
  CodecContextPtr encoder;
};

ReadyEncoder::ReadyEncoder(int width, int height, int fps, WorkerThreads& workers)
    : width_(width), height_(height), fps_(fps), work_(std::make_shared<Work>()) {
  // The task holds Work itself rather than this, so it can finish after the ReadyEncoder is gone.
  workers.Start([work = work_, width, height, fps] {
    CodecContextPtr encoder = TakeWriter::PrepareVideoEncoder(width, height, fps);
    std::lock_guard lock(work->lock);
    work->encoder = std::move(encoder);
    work->done = true;
    work->ended.notify_all();
  });
}

CodecContextPtr ReadyEncoder::Take() {
  std::unique_lock lock(work_->lock);
  // A failed opening sets done too, so this wait still ends.
  work_->ended.wait(lock, [this] { return work_->done; });
  return std::move(work_->encoder);
}

}  // namespace orvane
