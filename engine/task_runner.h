#pragma once

#include <functional>

namespace orvane::engine {

using Task = std::function<void()>;

// Runs tasks on the platform thread, in the order they were posted.
class TaskRunner {
 public:
  virtual ~TaskRunner() = default;
  // Safe from any thread.
  virtual void Post(Task task) = 0;
  virtual bool RunsTasksOnCurrentThread() const = 0;
};

}  // namespace orvane::engine
