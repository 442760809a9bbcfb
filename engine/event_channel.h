#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "binary_messenger.h"
#include "method_channel.h"

namespace orvane::engine {

// Sends the events of one subscription. A sink whose subscription was cancelled, replaced by a
// newer listen or ended sends nothing.
class EventSink {
 public:
  void Success(const EncodableValue& event);
  void Error(const std::string& code, const std::string& message = {},
             const EncodableValue& details = EncodableValue());
  void EndOfStream();

 private:
  friend class EventChannel;
  EventSink(BinaryMessenger& messenger, std::string channel, std::shared_ptr<const uint64_t> current,
            uint64_t generation)
      : messenger_(messenger), channel_(std::move(channel)), current_(std::move(current)), generation_(generation) {}

  bool live() const { return !ended_ && *current_ == generation_; }

  BinaryMessenger& messenger_;
  std::string channel_;
  std::shared_ptr<const uint64_t> current_;
  uint64_t generation_;
  bool ended_ = false;
};

struct StreamHandler {
  std::function<std::optional<MethodError>(const EncodableValue& arguments, std::unique_ptr<EventSink> events)>
      on_listen = nullptr;
  std::function<std::optional<MethodError>(const EncodableValue& arguments)> on_cancel = nullptr;
};

// The platform's side of an event channel: answers "listen" and "cancel" from the application.
// A new listen replaces the sink without a cancel.
class EventChannel {
 public:
  EventChannel(BinaryMessenger& messenger, std::string name);
  ~EventChannel();
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;

  void SetStreamHandler(StreamHandler handler);

 private:
  BinaryMessenger& messenger_;
  std::string name_;
  std::shared_ptr<uint64_t> generation_;
  MethodChannel calls_;
};

// The application's side of an event channel.
class EventStreamClient {
 public:
  struct Callbacks {
    std::function<void(const EncodableValue& event)> on_event = nullptr;
    std::function<void(const MethodError& error)> on_error = nullptr;
    std::function<void()> on_end = nullptr;
  };

  EventStreamClient(BinaryMessenger& messenger, std::string name);
  // Cancels the subscription when it is still listening.
  ~EventStreamClient();
  EventStreamClient(const EventStreamClient&) = delete;
  EventStreamClient& operator=(const EventStreamClient&) = delete;

  void Listen(const EncodableValue& arguments, Callbacks callbacks,
              MethodChannel::ResponseHandler on_response = nullptr);
  void Cancel(const EncodableValue& arguments = EncodableValue(),
              MethodChannel::ResponseHandler on_response = nullptr);
  bool listening() const { return listening_; }
  // For a messenger that is already gone: the client goes without cancelling or removing its
  // handler and may then be destroyed.
  void Abandon() { abandoned_ = true; }

 private:
  void Receive(const BinaryMessage& message);

  BinaryMessenger& messenger_;
  std::string name_;
  MethodChannel calls_;
  Callbacks callbacks_;
  bool listening_ = false;
  bool abandoned_ = false;
};

}  // namespace orvane::engine
