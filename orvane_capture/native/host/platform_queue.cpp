/*
 * Collects tasks from several threads under a lock and runs them, outside it, from a drain
 * scheduled on the task runner.
 */
#include "platform_queue.h"

namespace orvane {

std::shared_ptr<PlatformQueue> PlatformQueue::Create(engine::TaskRunner& runner) {
  return std::shared_ptr<PlatformQueue>(new PlatformQueue(runner));
}

void PlatformQueue::Post(PlatformTask task) {
  {
    std::lock_guard lock(mutex_);
    if (!open_) return;  // the task is destroyed on the way out, outside the lock
    pending_.push_back(std::move(task));
  }
  // The shared pointer keeps the queue alive until this drain has run, even if the plugin is gone.
  runner_.Post([queue = shared_from_this()] { queue->Drain(); });
}

void PlatformQueue::Drain() {
  std::vector<PlatformTask> taken;
  {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    taken.swap(pending_);
  }
  for (auto& task : taken) task();
}

void PlatformQueue::Close() {
  // Declared before the lock, so the tasks are destroyed after it is released; their destructors
  // may run foreign code.
  std::vector<PlatformTask> discarded;
  std::lock_guard lock(mutex_);
  open_ = false;
  discarded.swap(pending_);
}

}  // namespace orvane
