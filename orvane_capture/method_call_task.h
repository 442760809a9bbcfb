#pragma once

#include <QCoro/QCoroTask>
#include <string>

#include <engine/binary_messenger.h>
#include <engine/encodable_value.h>
#include <engine/method_response.h>

// Sends one method call on `channel` and completes with its answer, which arrives on the
// platform thread. Without a messenger the answer is "not implemented", as for a channel that
// nobody serves.
QCoro::Task<orvane::engine::MethodResponse> invokeMethod(orvane::engine::BinaryMessenger* messenger,
                                                         std::string channel, std::string method,
                                                         orvane::engine::EncodableValue arguments = {});
