/*
 * Holds posted tasks first in, first out, until the test drains them by running or, at
 * destruction, dropping each one.
 */
#include "manual_task_runner.h"

namespace orvane::engine::testing {

ManualTaskRunner::~ManualTaskRunner() {
  for (;;) {
    // Outlives the lock below: destroying a task's captures may call Post, which would deadlock on
    // the mutex if it were still held.
    Task discarded;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return;
      discarded = std::move(tasks_.front());
      tasks_.pop_front();
    }
  }
}

void ManualTaskRunner::Post(Task task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
}

size_t ManualTaskRunner::RunUntilIdle() {
  size_t ran = 0;
  for (;;) {
    Task task;
    {
      std::lock_guard lock(mutex_);
      if (tasks_.empty()) return ran;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    ++ran;
  }
}

size_t ManualTaskRunner::pending() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

}  // namespace orvane::engine::testing
