#pragma once

#include <string>
#include <utility>

#include "encodable_value.h"

namespace orvane::engine {

struct MethodError {
  std::string code;
  std::string message;
  EncodableValue details;
  bool operator==(const MethodError& other) const = default;
};

// What the caller of a method learns: the value, the error, that nobody handles the method, or
// that the handler let its answer go without giving one.
class MethodResponse {
 public:
  enum class Kind { success, error, notImplemented, dropped };

  static MethodResponse Success(EncodableValue value) { return {Kind::success, std::move(value), {}}; }
  static MethodResponse Failure(MethodError error) { return {Kind::error, {}, std::move(error)}; }
  static MethodResponse NotImplemented() { return {Kind::notImplemented, {}, {}}; }
  static MethodResponse Dropped() { return {Kind::dropped, {}, {}}; }

  Kind kind() const { return kind_; }
  bool ok() const { return kind_ == Kind::success; }
  const EncodableValue& value() const { return value_; }
  const MethodError& error() const { return error_; }

 private:
  MethodResponse(Kind kind, EncodableValue value, MethodError error)
      : kind_(kind), value_(std::move(value)), error_(std::move(error)) {}

  Kind kind_;
  EncodableValue value_;
  MethodError error_;
};

}  // namespace orvane::engine
