#pragma once

#include "binary_messenger.h"
#include "method_response.h"

namespace orvane::engine {

// The pending answer to one method call. The first answer counts; destroying it unanswered
// reports a dropped reply to the caller.
class MethodResult {
 public:
  explicit MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}

  void Success(const EncodableValue& value = EncodableValue());
  void Error(const std::string& code, const std::string& message = {},
             const EncodableValue& details = EncodableValue());
  void NotImplemented();

  bool answered() const { return !reply_.pending(); }

 private:
  BinaryReply reply_;
};

}  // namespace orvane::engine
