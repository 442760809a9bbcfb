/*
 * Turns a callback-style method call into an awaitable task: invokeMethod hands its arguments to
 * an awaiter, which sends the call when awaited and gives back the response. The awaiter and the
 * response handler share a small state, because the answer can come inside the call or after it.
 */
#include "method_call_task.h"

#include <coroutine>
#include <memory>
#include <optional>

#include <engine/method_channel.h>

using orvane::engine::BinaryMessenger;
using orvane::engine::EncodableValue;
using orvane::engine::MethodChannel;
using orvane::engine::MethodResponse;

namespace {

// Awaits the response handler of MethodChannel::InvokeMethod.
class MethodCallAwaiter {
 public:
  MethodCallAwaiter(BinaryMessenger& messenger, std::string channel, std::string method, EncodableValue arguments)
      : _messenger(messenger),
        _channel(std::move(channel)),
        _method(std::move(method)),
        _arguments(std::move(arguments)) {}

  bool await_ready() const noexcept { return false; }

  bool await_suspend(std::coroutine_handle<> awaiting) {
    // Shared with the handler, which the messenger may keep past this awaiter.
    _state = std::make_shared<State>();
    MethodChannel(_messenger, _channel)
        .InvokeMethod(_method, _arguments, [state = _state, awaiting](MethodResponse response) {
          state->response = std::move(response);
          // Resumes only when await_suspend has already chosen to wait. An answer inside the call
          // is just stored: resuming there could destroy this awaiter while await_suspend still
          // has to read _state.
          if (state->suspended) awaiting.resume();
        });
    if (_state->response) return false;  // answered within the call: go on without suspending
    _state->suspended = true;
    return true;
  }

  // On both paths the response is set before this runs, so the dereference holds. It is moved out,
  // so an awaiter serves one await.
  MethodResponse await_resume() { return std::move(*_state->response); }

 private:
  struct State {
    std::optional<MethodResponse> response;
    bool suspended = false;
  };

  BinaryMessenger& _messenger;
  std::string _channel;
  std::string _method;
  EncodableValue _arguments;
  std::shared_ptr<State> _state;
};

}  // namespace

QCoro::Task<MethodResponse> invokeMethod(BinaryMessenger* messenger, std::string channel, std::string method,
                                         EncodableValue arguments) {
  if (messenger == nullptr) co_return MethodResponse::NotImplemented();
  co_return co_await MethodCallAwaiter(*messenger, std::move(channel), std::move(method), std::move(arguments));
}
