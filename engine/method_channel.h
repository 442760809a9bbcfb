#pragma once

#include <functional>
#include <memory>
#include <string>

#include "binary_messenger.h"
#include "method_call.h"
#include "method_response.h"
#include "method_result.h"

namespace orvane::engine {

// A named method channel on one end of the messenger. The channel removes the handler it set
// when it goes, so a handler never outlives the object that owns it.
class MethodChannel {
 public:
  using CallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;
  using ResponseHandler = std::function<void(MethodResponse response)>;

  MethodChannel(BinaryMessenger& messenger, std::string name);
  ~MethodChannel();
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const std::string& name() const { return name_; }

  // A call that cannot be decoded is answered with the error "malformed_call".
  void SetMethodCallHandler(CallHandler handler);
  void InvokeMethod(const std::string& method, const EncodableValue& arguments = EncodableValue(),
                    ResponseHandler on_response = nullptr);
  // For a messenger that is already gone (its handlers went with it): the channel goes without
  // removing its handler and may then be destroyed.
  void Abandon() { has_handler_ = false; }

 private:
  BinaryMessenger& messenger_;
  std::string name_;
  bool has_handler_ = false;
};

// Turns a raw reply into what the caller learns; shared by method and event channels.
MethodResponse ResponseFromReply(const std::optional<BinaryMessage>& reply);

}  // namespace orvane::engine
