#pragma once

#include <QObject>
#include <QPointer>
#include <atomic>

#include <engine/task_runner.h>

namespace orvane::engine {

// Runs posted tasks on the thread of the Qt object it was made on (the GUI thread), in order.
class QtTaskRunner final : public TaskRunner {
 public:
  QtTaskRunner();
  ~QtTaskRunner() override;

  void Post(Task task) override;
  bool RunsTasksOnCurrentThread() const override;

 private:
  // Owned here; a task still queued when it goes is discarded with it, and so is a task posted
  // while it goes (a discarded task may post another as it is destroyed).
  std::atomic<QObject*> receiver_;
};

}  // namespace orvane::engine
