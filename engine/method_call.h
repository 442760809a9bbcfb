/*
 * Holds a method's name and its arguments as one value with read-only access; the standard method
 * codec writes and reads the two in that order.
 */
#pragma once

#include <string>
#include <utility>

#include "encodable_value.h"

namespace orvane::engine {

class MethodCall {
 public:
  MethodCall(std::string method_name, EncodableValue arguments)
      : method_name_(std::move(method_name)), arguments_(std::move(arguments)) {}

  const std::string& method_name() const { return method_name_; }
  const EncodableValue& arguments() const { return arguments_; }

 private:
  std::string method_name_;
  EncodableValue arguments_;
};

}  // namespace orvane::engine
