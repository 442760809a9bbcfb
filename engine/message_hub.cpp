#include "message_hub.h"

#include <map>
#include <thread>
#include <utility>

namespace orvane::engine {

class HubEnd final : public BinaryMessenger {
 public:
  HubEnd(std::weak_ptr<MessageHub::State> state, int side) : state_(std::move(state)), side_(side) {}

  void Send(const std::string& channel, BinaryMessage message, BinaryReplyHandler on_reply) override;
  void SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

 private:
  std::weak_ptr<MessageHub::State> state_;
  int side_;
};

struct MessageHub::State {
  explicit State(TaskRunner& task_runner) : runner(task_runner) {}

  TaskRunner& runner;
  // handlers[0] serves the application's end, handlers[1] the platform's.
  std::map<std::string, BinaryMessageHandler> handlers[2];
  std::unique_ptr<HubEnd> ends[2];
};

// The sender's reply handler, called exactly once: with the reply, or with none (dropped) when the
// reply is lost on the way because the hub or its queue went first. A caller that waits for the
// reply therefore always ends. A loss is reported only on the platform thread, where replies are
// due: a worker that lets go of a reply after the hub is gone must not run the sender's code.
class ReplyOnce {
 public:
  ReplyOnce(BinaryReplyHandler handler, bool on_platform_thread)
      : handler_(std::move(handler)), platform_(on_platform_thread ? std::this_thread::get_id() : std::thread::id()) {}
  ReplyOnce(const ReplyOnce&) = delete;
  ReplyOnce& operator=(const ReplyOnce&) = delete;
  ~ReplyOnce() {
    if (std::this_thread::get_id() == platform_) Give(std::nullopt);
  }

  void Give(std::optional<BinaryMessage> reply) {
    if (auto handler = std::exchange(handler_, nullptr)) handler(std::move(reply));
  }

 private:
  BinaryReplyHandler handler_;
  std::thread::id platform_;
};

void HubEnd::Send(const std::string& channel, BinaryMessage message, BinaryReplyHandler on_reply) {
  // The reply travels back through the same queue; once the hub is gone it arrives as dropped.
  auto state = state_.lock();
  auto answer = std::make_shared<ReplyOnce>(std::move(on_reply), state && state->runner.RunsTasksOnCurrentThread());
  if (!state) return;
  const int receiver = 1 - side_;
  auto reply_through_queue = [weak = state_, answer](std::optional<BinaryMessage> reply) mutable {
    auto alive = weak.lock();
    if (!alive) return;  // `answer` reports the loss when its last holder lets go
    alive->runner.Post([weak, answer, reply = std::move(reply)]() mutable {
      if (weak.lock()) answer->Give(std::move(reply));
    });
  };
  // Tasks must be copyable, so the single-use reply is shared until the handler takes it.
  auto reply = std::make_shared<BinaryReply>(std::move(reply_through_queue));
  state->runner.Post([weak = state_, receiver, channel, message = std::move(message), reply]() mutable {
    auto alive = weak.lock();
    if (!alive) return;
    auto found = alive->handlers[receiver].find(channel);
    if (found == alive->handlers[receiver].end()) {
      reply->Send({});
      return;
    }
    // A copy, so that a handler that replaces itself stays alive while it runs.
    auto handler = found->second;
    handler(std::move(message), std::move(*reply));
  });
}

void HubEnd::SetMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  auto state = state_.lock();
  if (!state) return;
  if (handler) {
    state->handlers[side_][channel] = std::move(handler);
  } else {
    state->handlers[side_].erase(channel);
  }
}

MessageHub::MessageHub(TaskRunner& runner) : state_(std::make_shared<State>(runner)) {
  state_->ends[0] = std::make_unique<HubEnd>(state_, 0);
  state_->ends[1] = std::make_unique<HubEnd>(state_, 1);
}

MessageHub::~MessageHub() {
  // Handlers may hold replies whose callbacks refer back to the hub: clear them while it stands.
  for (auto& side : state_->handlers) side.clear();
}

BinaryMessenger& MessageHub::application() { return *state_->ends[0]; }
BinaryMessenger& MessageHub::platform() { return *state_->ends[1]; }

}  // namespace orvane::engine
