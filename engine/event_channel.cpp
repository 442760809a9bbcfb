/*
 * Carries a stream of events over one channel name: method calls start and stop it, and the events
 * follow as envelopes in plain messages. On the platform side each listen or cancel advances a
 * counter shared with the sinks, and a sink sends only while the counter equals the number it was
 * given. On the application side the client installs a message handler and passes each decoded
 * envelope to the matching callback, until a cancel or an empty message ends the stream.
 */
#include "event_channel.h"

namespace orvane::engine {

void EventSink::Success(const EncodableValue& event) {
  if (live()) messenger_.Send(channel_, StandardMethodCodec::EncodeSuccessEnvelope(event));
}

void EventSink::Error(const std::string& code, const std::string& message, const EncodableValue& details) {
  if (live()) messenger_.Send(channel_, StandardMethodCodec::EncodeErrorEnvelope({code, message, details}));
}

void EventSink::EndOfStream() {
  if (!live()) return;
  ended_ = true;
  // The empty message is what Receive takes as the end of the stream.
  messenger_.Send(channel_, {});
}

EventChannel::EventChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(name), generation_(std::make_shared<uint64_t>(0)), calls_(messenger, std::move(name)) {}

// A handler may keep its sink longer than the channel lives. Advancing the counter silences it, so
// it no longer touches the messenger.
EventChannel::~EventChannel() { ++*generation_; }

void EventChannel::SetStreamHandler(StreamHandler handler) {
  if (!handler.on_listen && !handler.on_cancel) {
    calls_.SetMethodCallHandler(nullptr);
    return;
  }
  calls_.SetMethodCallHandler([this, handler = std::move(handler)](const MethodCall& call,
                                                                     std::unique_ptr<MethodResult> result) {
    std::optional<MethodError> error;
    if (call.method_name() == "listen") {
      // The first listen gets 1 and a second one directly after it 2; the sink holding 1 is then
      // dead before on_listen runs.
      const uint64_t generation = ++*generation_;
      auto sink = std::unique_ptr<EventSink>(new EventSink(messenger_, name_, generation_, generation));
      if (handler.on_listen) error = handler.on_listen(call.arguments(), std::move(sink));
    } else if (call.method_name() == "cancel") {
      // Advanced before on_cancel, so events sent from inside that callback are already dropped.
      ++*generation_;
      if (handler.on_cancel) error = handler.on_cancel(call.arguments());
    } else {
      result->NotImplemented();
      return;
    }
    if (error) {
      result->Error(error->code, error->message, error->details);
    } else {
      result->Success();
    }
  });
}

EventStreamClient::EventStreamClient(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(name), calls_(messenger, std::move(name)) {}

EventStreamClient::~EventStreamClient() {
  if (abandoned_) return;
  if (listening_) Cancel();
  messenger_.SetMessageHandler(name_, nullptr);
}

void EventStreamClient::Listen(const EncodableValue& arguments, Callbacks callbacks,
                               MethodChannel::ResponseHandler on_response) {
  callbacks_ = std::move(callbacks);
  listening_ = true;
  // Installed before the call goes out, so that the first events find a handler.
  messenger_.SetMessageHandler(name_, [this](BinaryMessage message, BinaryReply) { Receive(message); });
  calls_.InvokeMethod("listen", arguments, std::move(on_response));
}

void EventStreamClient::Cancel(const EncodableValue& arguments, MethodChannel::ResponseHandler on_response) {
  listening_ = false;
  messenger_.SetMessageHandler(name_, nullptr);
  calls_.InvokeMethod("cancel", arguments, std::move(on_response));
}

void EventStreamClient::Receive(const BinaryMessage& message) {
  auto response = StandardMethodCodec::DecodeEnvelope(message);
  if (!response) return;
  switch (response->kind()) {
    case MethodResponse::Kind::success:
      if (callbacks_.on_event) callbacks_.on_event(response->value());
      break;
    case MethodResponse::Kind::error:
      if (callbacks_.on_error) callbacks_.on_error(response->error());
      break;
    case MethodResponse::Kind::notImplemented:  // an empty message ends the stream
    case MethodResponse::Kind::dropped:
      listening_ = false;
      messenger_.SetMessageHandler(name_, nullptr);
      // Copied first, since on_end may call Listen, which replaces callbacks_ while the function
      // is still running.
      if (auto on_end = callbacks_.on_end) on_end();
      break;
  }
}

}  // namespace orvane::engine
