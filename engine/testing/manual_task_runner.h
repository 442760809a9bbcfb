#pragma once

#include <deque>
#include <mutex>
#include <thread>

#include <engine/task_runner.h>

namespace orvane::engine::testing {

// A platform thread driven by the test: posted tasks wait until the test runs them.
class ManualTaskRunner final : public TaskRunner {
 public:
  ManualTaskRunner() = default;
  // Tasks left are discarded one by one, outside the lock: one may post another as it goes.
  ~ManualTaskRunner() override;
  void Post(Task task) override;
  bool RunsTasksOnCurrentThread() const override { return std::this_thread::get_id() == owner_; }

  // Runs tasks, including those they post, until none is left; answers how many ran.
  size_t RunUntilIdle();
  size_t pending() const;

 private:
  std::thread::id owner_ = std::this_thread::get_id();
  mutable std::mutex mutex_;
  std::deque<Task> tasks_;
};

}  // namespace orvane::engine::testing
