#include "worker_threads.h"

namespace orvane {

void WorkerThreads::Start(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  // Workers that have ended are joined here, so the list stays short.
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (*it->done) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
  Worker& worker = workers_.emplace_back();
  worker.thread = std::thread([work = std::move(work), done = worker.done] {
    work();
    *done = true;
  });
}

void WorkerThreads::JoinAll() {
  std::list<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& worker : workers) worker.thread.join();
}

}  // namespace orvane
