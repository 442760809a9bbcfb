#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <engine/task_runner.h>

namespace orvane {

using PlatformTask = std::function<void()>;

// Work that the plugin's own threads hand to the platform thread. Tasks wait here, in posting
// order, and are run together by the next drain; once closed, the queue discards what it holds and
// whatever is posted later, so no task runs after the plugin is gone.
class PlatformQueue : public std::enable_shared_from_this<PlatformQueue> {
 public:
  static std::shared_ptr<PlatformQueue> Create(engine::TaskRunner& runner);

  // Any thread.
  void Post(PlatformTask task);
  // Platform thread: runs every task queued so far; tasks posted meanwhile wait for the next drain.
  void Drain();
  // Platform thread.
  void Close();

 private:
  explicit PlatformQueue(engine::TaskRunner& runner) : runner_(runner) {}

  engine::TaskRunner& runner_;
  std::mutex mutex_;
  std::vector<PlatformTask> pending_;
  bool open_ = true;
};

}  // namespace orvane
