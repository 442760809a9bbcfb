/*
 * Carries method calls over a binary messenger. InvokeMethod encodes a call and decodes its reply,
 * while the handler set here decodes an incoming call and passes on a MethodResult that encodes
 * the answer. An answer given after the first is ignored, and a missing reply becomes a dropped
 * response.
 */
#include "method_channel.h"

namespace orvane::engine {

void MethodResult::Success(const EncodableValue& value) {
  if (reply_.pending()) reply_.Send(StandardMethodCodec::EncodeSuccessEnvelope(value));
}

void MethodResult::Error(const std::string& code, const std::string& message, const EncodableValue& details) {
  if (reply_.pending()) reply_.Send(StandardMethodCodec::EncodeErrorEnvelope({code, message, details}));
}

void MethodResult::NotImplemented() {
  // DecodeEnvelope reads an empty reply as not implemented; the hub sends the same for a channel
  // without a handler.
  if (reply_.pending()) reply_.Send({});
}

MethodResponse ResponseFromReply(const std::optional<BinaryMessage>& reply) {
  if (!reply) return MethodResponse::Dropped();
  if (auto response = StandardMethodCodec::DecodeEnvelope(*reply)) return std::move(*response);
  return MethodResponse::Failure({"malformed_reply", "The reply could not be decoded.", {}});
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

MethodChannel::~MethodChannel() {
  // A channel that set no handler leaves the name alone, since another channel object may have set
  // one there.
  if (has_handler_) messenger_.SetMessageHandler(name_, nullptr);
}

void MethodChannel::SetMethodCallHandler(CallHandler handler) {
  has_handler_ = static_cast<bool>(handler);
  if (!handler) {
    messenger_.SetMessageHandler(name_, nullptr);
    return;
  }
  messenger_.SetMessageHandler(name_, [handler = std::move(handler)](BinaryMessage message, BinaryReply reply) {
    auto result = std::make_unique<MethodResult>(std::move(reply));
    auto call = StandardMethodCodec::DecodeMethodCall(message);
    if (!call) {
      result->Error("malformed_call", "The method call could not be decoded.");
      return;
    }
    handler(*call, std::move(result));
  });
}

void MethodChannel::InvokeMethod(const std::string& method, const EncodableValue& arguments,
                                 ResponseHandler on_response) {
  BinaryReplyHandler on_reply;
  // Without a response handler, on_reply stays empty and no reply is decoded.
  if (on_response) {
    on_reply = [on_response = std::move(on_response)](std::optional<BinaryMessage> reply) {
      on_response(ResponseFromReply(reply));
    };
  }
  messenger_.Send(name_, StandardMethodCodec::EncodeMethodCall({method, arguments}), std::move(on_reply));
}

}  // namespace orvane::engine
