#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "encodable_value.h"
#include "method_call.h"
#include "method_response.h"

namespace orvane::engine {

using BinaryMessage = std::vector<uint8_t>;

// The binary form of channel values: a kind byte, then the payload. Sizes are unsigned LEB128,
// numbers little-endian. Decoding refuses truncated input, trailing bytes and deep nesting.
class StandardMessageCodec {
 public:
  static constexpr int kMaxNesting = 128;

  static BinaryMessage Encode(const EncodableValue& value);
  static std::optional<EncodableValue> Decode(std::span<const uint8_t> message);
};

// Method calls and their answers. An answer is a success envelope (0, value), an error envelope
// (1, code, message, details), or an empty message for "not implemented".
class StandardMethodCodec {
 public:
  static BinaryMessage EncodeMethodCall(const MethodCall& call);
  static std::optional<MethodCall> DecodeMethodCall(std::span<const uint8_t> message);

  static BinaryMessage EncodeSuccessEnvelope(const EncodableValue& result);
  static BinaryMessage EncodeErrorEnvelope(const MethodError& error);
  // An empty message decodes as not implemented; a malformed one gives nullopt.
  static std::optional<MethodResponse> DecodeEnvelope(std::span<const uint8_t> message);
};

}  // namespace orvane::engine
