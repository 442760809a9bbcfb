#pragma once

#include <memory>

#include "binary_messenger.h"
#include "task_runner.h"

namespace orvane::engine {

// Joins the application's end and the platform's end of every channel in one process. Every
// message and every reply goes through the task runner's single queue, so they arrive in the
// order they were sent, never inside the sender's call.
class MessageHub {
 public:
  explicit MessageHub(TaskRunner& runner);
  ~MessageHub();
  MessageHub(const MessageHub&) = delete;
  MessageHub& operator=(const MessageHub&) = delete;

  BinaryMessenger& application();
  BinaryMessenger& platform();

 private:
  friend class HubEnd;
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace orvane::engine
