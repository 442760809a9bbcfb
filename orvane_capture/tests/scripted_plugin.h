#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <engine/event_channel.h>
#include <engine/host/qt_task_runner.h>
#include <engine/message_hub.h>
#include <engine/method_channel.h>
#include <engine/texture_registrar.h>
#include <orvane_capture/capture_channels.h>
#include <orvane_capture/capture_error.h>

namespace capture_testing {

using orvane::engine::EncodableList;
using orvane::engine::EncodableMap;
using orvane::engine::EncodableValue;
using orvane::engine::MethodCall;
using orvane::engine::MethodResult;

// A channel on the platform's end that answers each method as the test scripted it and keeps
// every call it received. A method without a script is answered with none.
class ScriptedChannel {
 public:
  ScriptedChannel(orvane::engine::BinaryMessenger& platform, std::string name) : _channel(platform, std::move(name)) {
    _channel.SetMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
      calls.push_back(call);
      auto script = _scripts.find(call.method_name());
      if (script == _scripts.end()) {
        result->Success();
      } else {
        script->second(call, std::move(result));
      }
    });
  }

  void answer(const std::string& method, EncodableValue value) {
    _scripts[method] = [value](const MethodCall&, std::unique_ptr<MethodResult> result) { result->Success(value); };
  }
  void fail(const std::string& method, std::string code, std::string message) {
    _scripts[method] = [code, message](const MethodCall&, std::unique_ptr<MethodResult> result) {
      result->Error(code, message);
    };
  }
  void refuse(const std::string& method) {
    _scripts[method] = [](const MethodCall&, std::unique_ptr<MethodResult> result) { result->NotImplemented(); };
  }
  // Keeps the pending answer in `held` until the test gives it.
  void hold(const std::string& method) {
    _scripts[method] = [this](const MethodCall&, std::unique_ptr<MethodResult> result) { held = std::move(result); };
  }

  std::vector<std::string> methods() const {
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call.method_name());
    return names;
  }
  const MethodCall* last(const std::string& method) const {
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
      if (call->method_name() == method) return &*call;
    }
    return nullptr;
  }

  // Calls the application's end of the same channel, as a player does.
  void invoke(const std::string& method, EncodableValue arguments,
              orvane::engine::MethodChannel::ResponseHandler done) {
    _channel.InvokeMethod(method, arguments, std::move(done));
  }

  std::vector<MethodCall> calls;
  std::unique_ptr<MethodResult> held;

 private:
  using Script = std::function<void(const MethodCall&, std::unique_ptr<MethodResult>)>;
  orvane::engine::MethodChannel _channel;
  std::map<std::string, Script> _scripts;
};

// The plugin's state channel: counts the listens and sends what the test gives it.
class ScriptedEvents {
 public:
  explicit ScriptedEvents(orvane::engine::BinaryMessenger& platform) : _channel(platform, kCaptureStateChannel) {
    _channel.SetStreamHandler(
        {.on_listen = [this](const EncodableValue&, std::unique_ptr<orvane::engine::EventSink> sink)
             -> std::optional<orvane::engine::MethodError> {
          ++listens;
          _sink = std::move(sink);
          return std::nullopt;
        }});
  }

  void send(const EncodableValue& event) { _sink->Success(event); }
  void sendError(const std::string& code, const std::string& message) { _sink->Error(code, message); }
  bool listening() const { return _sink != nullptr; }

  int listens = 0;

 private:
  orvane::engine::EventChannel _channel;
  std::unique_ptr<orvane::engine::EventSink> _sink;
};

// Runs the Qt event loop, which delivers every message, until `done` holds or a generous time passed.
inline bool spinUntil(const std::function<bool()>& done) {
  for (int pass = 0; pass < 4000 && !done(); ++pass) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

// Lets every message now under way arrive.
inline void settle() {
  for (int pass = 0; pass < 20; ++pass) QCoreApplication::processEvents();
}

// Runs the Qt event loop until the task is done and gives its result, or throws what it threw.
// QCoro::waitFor alone never returns from a task that fails.
template <typename T>
T finish(QCoro::Task<T> task) {
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    auto guarded = [](QCoro::Task<> task, std::exception_ptr& failure) -> QCoro::Task<> {
      try {
        co_await std::move(task);
      } catch (...) {
        failure = std::current_exception();
      }
    };
    QCoro::waitFor(guarded(std::move(task), failure));
    if (failure) std::rethrow_exception(failure);
  } else {
    auto guarded = [](QCoro::Task<T> task, std::exception_ptr& failure) -> QCoro::Task<std::optional<T>> {
      try {
        co_return co_await std::move(task);
      } catch (...) {
        failure = std::current_exception();
        co_return std::nullopt;
      }
    };
    std::optional<T> result = QCoro::waitFor(guarded(std::move(task), failure));
    if (failure) std::rethrow_exception(failure);
    return std::move(*result);
  }
}

// The CaptureError that a task fails with; fails the test when it succeeds.
template <typename T>
CaptureError failureOf(QCoro::Task<T> task) {
  try {
    finish(std::move(task));
  } catch (const CaptureError& error) {
    return error;
  }
  ADD_FAILURE() << "the call succeeded";
  return CaptureError(CaptureError::Kind::noAnswer, {}, {});
}

// The engine's channels and textures driven by the Qt event loop, installed for the client, and
// the capture plugin's channels played by scripts.
class ClientHost : public ::testing::Test {
 protected:
  ClientHost() { CaptureChannels::install(&hub.application(), &textures); }
  ~ClientHost() override { CaptureChannels::uninstall(); }

  orvane::engine::QtTaskRunner runner;
  orvane::engine::MessageHub hub{runner};
  orvane::engine::TextureRegistry textures{runner};
  ScriptedChannel plugin{hub.platform(), kCaptureChannel};
  ScriptedEvents events{hub.platform()};
};

}  // namespace capture_testing
